# Each Windows program carries an icon (made from the same drawings as the Linux icons), its
# version information and an application manifest, compiled in as resources.

enable_language(RC)
find_program(MORVISH_IMAGEMAGICK convert)
if(NOT MORVISH_IMAGEMAGICK)
    message(FATAL_ERROR "ImageMagick's convert makes the Windows icons (Debian: imagemagick)")
endif()

# The project's one version, in the four parts Windows wants.
set(version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
        list(APPEND version_parts 0)
    else()
        list(APPEND version_parts ${PROJECT_VERSION_${part}})
    endif()
endforeach()
string(REPLACE ";" "." version_4 "${version_parts}")
string(REPLACE ";" "," version_commas "${version_parts}")
list(SUBLIST version_parts 0 3 version_parts_3)
string(REPLACE ";" "." version_3 "${version_parts_3}")

# morvish_windows_resources(TARGET PRODUCT DESCRIPTION ICON_FOLDER ICON_NAME): ICON_FOLDER holds
# <size>x<size>/ICON_NAME.png for every size of the Linux icons.
function(morvish_windows_resources target product description icon_folder icon_name)
    set(program_name ${target})
    set(program_product "${product}")
    set(program_description "${description}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target})
    set(pngs "")
    foreach(size 16 24 32 48 64 128 256)
        list(APPEND pngs ${icon_folder}/${size}x${size}/${icon_name}.png)
    endforeach()
    # Made while configuring: the programs are targets of other folders, which a build-time
    # rule of this one could not feed.
    set(program_icon ${out}/${target}.ico)
    file(MAKE_DIRECTORY ${out})
    execute_process(COMMAND ${MORVISH_IMAGEMAGICK} ${pngs} ${program_icon}
        RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "Cannot make the icon of ${target}.exe")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pngs})
    set(program_manifest ${out}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in
        ${program_manifest} @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${out}/${target}.rc
        @ONLY)
    set_source_files_properties(${out}/${target}.rc PROPERTIES
        OBJECT_DEPENDS "${program_icon};${program_manifest}")
    target_sources(${target} PRIVATE ${out}/${target}.rc)
endfunction()
