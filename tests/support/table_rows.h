#pragma once

// Names the rows of a parameterised test after their label, so each row is one CTest test
// with a readable name: every character that is neither a letter nor a digit becomes '_'.
// A row is a struct whose first member is `const char* name`, with a PrintTo friend that
// prints the name, so the test's listing shows the label rather than the row's bytes.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct RowName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        std::string name = info.param.name;
        for (char& c : name) {
            if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
                c = '_';
            }
        }
        return name;
    }
};
