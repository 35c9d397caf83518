// Where the generator window's controls sit and how they look, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/logo_header.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/table_rows.h"
#include "tests/support/window_test_support.h"

namespace {

// A control and the space wanted above and below it.
struct Spaced {
    // Borrowed from the window, so a column must not be used after the GeneratorWindow it was
    // built from is gone.
    QWidget* control;
    // The space between two neighbours is a sum, not the larger of the two: the frame's 20 below
    // and the generate button's 10 above make 30.
    int above;
    int below;
};

// The main column from the top, the header included.
std::vector<Spaced> main_column(const GeneratorWindow& w) {
    // The order matters, because each entry is measured against the one before it. The header's
    // pointer is null when the logo could not be loaded, so check it before walking the list.
    return {
        {w.logo_header, 30, 0},    {w.options_frame, 10, 20},         {w.generate_button, 10, 10},
        {w.password_entry, 0, 0},  {w.copy_button, 10, 10},           {w.strength_label, 5, 5},
        {w.strength_bar, 5, 5},    {w.strength_analysis_label, 5, 5}, {w.history_label, 10, 10},
        {w.toggle_button, 10, 10}, {w.disclaimer_button, 10, 10},
    };
}

// The frame's column from its top.
std::vector<Spaced> frame_column(const GeneratorWindow& w) {
    // The label is found by its object name and the others through the window's members. The
    // label's 5 below is the one gap between rows; from the length field down they touch.
    return {
        {w.options_frame->findChild<QLabel*>(QStringLiteral("length_label")), 5, 5},
        {w.length_var, 0, 0},
        {w.upper_var, 0, 0},
        {w.digit_var, 0, 0},
        {w.special_var, 0, 0},
    };
}

// Takes a point in the widget's own logical pixels, while the grabbed image is in device pixels:
// at a ratio of 2, (3, 727) is read at (6, 1454). The grab includes child widgets.
QColor pixel(QWidget* widget, QPoint at) {
    const QImage image = widget->grab().toImage();
    const qreal ratio = widget->devicePixelRatioF();
    return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
}

// Style sheet colours reach the palette when the widget is polished, which may not have happened
// yet, hence the explicit call before reading.
QColor text_colour(QWidget* widget) {
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole());
}

// The check box's indicator, in the check box's coordinates.
QRect indicator_of(QCheckBox* box) {
    // The style computes the rectangle from the box's current size and state, so the tests sample
    // where it is really drawn.
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
}

void fill_analysis_and_history(GeneratorWindow& w) {
    // Long enough for the six-line analysis; six presses for a full history.
    w.length_var->setText(QStringLiteral("40"));
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(w.generate_button, Qt::LeftButton);
    }
    // New label texts only post layout requests; they must be handled before positions are
    // measured.
    QCoreApplication::processEvents();
}

class GeneratorLayoutTest : public GeneratorWindowSuite {};

TEST_F(GeneratorLayoutTest, WindowHasItsTitleAndFixedSize) {
    auto w = assets->make_window();
    EXPECT_EQ(w->root.windowTitle(), QStringLiteral("Morvish's Password Generator"));
    // Size, minimum and maximum all agree, which is what keeps the user from resizing the window.
    EXPECT_EQ(w->root.size(), QSize(470, 730));
    EXPECT_EQ(w->root.minimumSize(), QSize(470, 730));
    EXPECT_EQ(w->root.maximumSize(), QSize(470, 730));
    EXPECT_TRUE(w->root.isWindow());
    // The search goes through the whole child tree, so controls nested inside the frame are found
    // as well.
    for (const char* name :
         {"options_frame", "length_var", "upper_var", "digit_var", "special_var", "generate_button",
          "password_entry", "copy_button", "strength_label", "strength_bar",
          "strength_analysis_label", "history_label", "toggle_button", "disclaimer_button"}) {
        EXPECT_TRUE(w->root.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr) << name;
    }
}

struct ControlsStackDownTheMiddleWithTheirSpacingRow {
    const char* name;
    bool filled;

    // GoogleTest finds this overload by argument lookup and prints the row's name in place of its
    // raw bytes.
    friend void PrintTo(const ControlsStackDownTheMiddleWithTheirSpacingRow& row,
                        std::ostream* out) {
        *out << row.name;
    }
};

class ControlsStackDownTheMiddleWithTheirSpacing
    : public GeneratorLayoutTest,
      public ::testing::WithParamInterface<ControlsStackDownTheMiddleWithTheirSpacingRow> {};

TEST_P(ControlsStackDownTheMiddleWithTheirSpacing, Case) {
    const bool filled = GetParam().filled;
    auto w = assets->make_window();
    // Fatal, since the header is the column's first entry and is dereferenced below.
    ASSERT_TRUE(w->logo_header != nullptr);
    if (filled) {
        fill_analysis_and_history(*w);
        // Five line breaks mean six lines, the fullest state of each label; this proves the filled
        // case really is full.
        EXPECT_EQ(w->strength_analysis_label->text().count(QLatin1Char('\n')), 5);
        EXPECT_EQ(w->history_label->text().count(QLatin1Char('\n')), 5);
    }
    // Run with a font configuration of its own, the test names the face Arial must resolve to,
    // so that a missing font cannot pass unseen.
    if (const char* expected = std::getenv("MORVISH_EXPECT_ARIAL")) {
        // QFontInfo reports the face actually in use, whereas QFont would just repeat the
        // requested name.
        EXPECT_EQ(QFontInfo(w->history_label->font()).family().toStdString(),
                  std::string(expected));
    }
    const int middle = GeneratorWindow::width / 2;

    const std::vector<Spaced> column = main_column(*w);
    EXPECT_EQ(rect_in_window(w->logo_header).top(), 30);
    for (std::size_t i = 0; i < column.size(); ++i) {
        const QRect rect = rect_in_window(column[i].control);
        const QString name = column[i].control->objectName();
        // One pixel of slack for odd widths, where halving drops a remainder. A 200 pixel button
        // in the 470 pixel window starts at 135, and 135 + 100 hits the middle, 235, exactly.
        EXPECT_TRUE(std::abs(rect.left() + rect.width() / 2 - middle) <= 1) << qPrintable(name);
        EXPECT_TRUE(w->root.rect().contains(rect)) << qPrintable(name);
        if (i > 0) {
            const QRect previous = rect_in_window(column[i - 1].control);
            // QRect::bottom() is the last row inside the rectangle, so the free space starts one
            // below it. With a bottom of 199 and a next top of 230, the gap is 30.
            EXPECT_EQ(rect.top() - (previous.bottom() + 1), column[i - 1].below + column[i].above);
        }
    }
    // Room for the last button's space below it.
    EXPECT_TRUE(rect_in_window(w->disclaimer_button).bottom() + 1 + 10 <= 730);
    // Nothing is squeezed to make the column fit: every control, in the window and in the
    // frame, is as tall as it asks to be.
    for (const std::vector<Spaced>& controls : {column, frame_column(*w)}) {
        for (const Spaced& spaced : controls) {
            const QWidget* control = spaced.control;
            // A control whose maximum height is below its hint is held to that maximum, otherwise
            // a deliberately thin one would fail.
            EXPECT_GE(control->height(),
                      std::min(control->sizeHint().height(), control->maximumHeight()))
                << qPrintable(control->objectName());
        }
    }

    // The frame stretches across with 20 pixels on each side.
    const QRect frame = rect_in_window(w->options_frame);
    EXPECT_EQ(frame.left(), 20);
    // 470 less 20 on either side.
    EXPECT_EQ(frame.width(), 430);

    const std::vector<Spaced> inner = frame_column(*w);
    // geometry() is relative to the parent, so this is the label's own space of 5 under the
    // frame's top edge; the loop below uses window coordinates again.
    EXPECT_EQ(inner.front().control->geometry().top(), 5);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const QRect rect = rect_in_window(inner[i].control);
        EXPECT_TRUE(std::abs(rect.left() + rect.width() / 2 - middle) <= 1);
        EXPECT_TRUE(frame.contains(rect));
        if (i > 0) {
            const QRect previous = rect_in_window(inner[i - 1].control);
            EXPECT_EQ(rect.top() - (previous.bottom() + 1), inner[i - 1].below + inner[i].above);
        }
    }
}
// The same spacing must hold with the labels as they start and at their tallest.
INSTANTIATE_TEST_SUITE_P(GeneratorLayoutTest, ControlsStackDownTheMiddleWithTheirSpacing,
                         ::testing::Values(ControlsStackDownTheMiddleWithTheirSpacingRow{"at start",
                                                                                         false},
                                           ControlsStackDownTheMiddleWithTheirSpacingRow{
                                               "full analysis and history", true}),
                         RowName());

TEST_F(GeneratorLayoutTest, WithoutTheLogoTheFrameComesFirst) {
    std::unique_ptr<GeneratorWindow> w;
    std::string output;
    {
        // Capturing starts before the window is built, because building it starts the fetch whose
        // failure is printed.
        StdoutCapture out;
        w = std::make_unique<GeneratorWindow>(GeneratorSetup{
            std::nullopt, nullptr, assets->server().status_url(404), assets->trusted()});
        // Waiting runs the event loop, through which the fetch's result arrives.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->logo_fetch->finished(); }, 60000));
        output = out.text();
    }
    EXPECT_TRUE(w->logo_header == nullptr);
    EXPECT_TRUE(w->root.findChild<LogoHeader*>() == nullptr);
    // A search, not an exact match, as the failure also prints a line with the address.
    EXPECT_TRUE(output.find("Failed to load image.\n") != std::string::npos) << output.c_str();
    w->root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w->root));
    // With no header above it, what remains is the frame's own space of 10.
    EXPECT_EQ(rect_in_window(w->options_frame).top(), 10);
}

TEST_F(GeneratorLayoutTest, HeaderNameIsWholeBesideTheLogo) {
    auto w = assets->make_window();
    QLabel* name = w->logo_header->text_label();
    EXPECT_EQ(name->text(), QStringLiteral("Morvish's Password Generator"));
    EXPECT_TRUE(rect_in_window(w->logo_header->image_label()).right() <
                rect_in_window(name).left());
    EXPECT_TRUE(w->root.rect().contains(rect_in_window(w->logo_header)));
    // Every word fits on the lines the label shows.
    const QRect needed = name->fontMetrics().boundingRect(QRect(0, 0, name->width(), 10000),
                                                          Qt::TextWordWrap, name->text());
    // Word wrapping cannot break a single long word, which would make the needed rectangle wider
    // than the label; too many lines would make it taller. Both are checked, with a 10000 pixel
    // height so that nothing limits the measurement.
    EXPECT_TRUE(needed.width() <= name->width());
    EXPECT_TRUE(needed.height() <= name->height());
}

TEST_F(GeneratorLayoutTest, ControlsHaveTheirSizesFontsAndColours) {
    auto w = assets->make_window();
    for (QPushButton* button :
         {w->generate_button, w->copy_button, w->toggle_button, w->disclaimer_button}) {
        EXPECT_EQ(button->size(), QSize(200, 28));
    }
    // Just the widths here; the heights of these two fields are compared with their size hints in
    // the column test.
    EXPECT_EQ(w->length_var->width(), 60);
    EXPECT_EQ(w->password_entry->width(), 200);
    EXPECT_EQ(w->strength_bar->size(), QSize(200, 10));
    for (QLineEdit* field : {w->length_var, w->password_entry}) {
        field->ensurePolished();
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor("#444444"));
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor("#ffffff"));
    }
    struct LabelLook {
        QWidget* widget;
        int pixel_size;  // 0: the theme's font
    };
    for (const LabelLook& look :
         {LabelLook{w->password_entry, 14}, LabelLook{w->strength_label, 12},
          LabelLook{w->strength_analysis_label, 10}, LabelLook{w->history_label, 12}}) {
        look.widget->ensurePolished();
        // This is the requested family, so it holds on a machine without Arial too.
        EXPECT_EQ(look.widget->font().family(), QStringLiteral("Arial"));
        // pixelSize() is -1 for a font sized in points, so the size must have been set in pixels.
        EXPECT_EQ(look.widget->font().pixelSize(), look.pixel_size);
    }
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget* light :
         {static_cast<QWidget*>(frame_column(*w).front().control),
          static_cast<QWidget*>(w->upper_var), static_cast<QWidget*>(w->digit_var),
          static_cast<QWidget*>(w->special_var), static_cast<QWidget*>(w->strength_label),
          static_cast<QWidget*>(w->strength_analysis_label),
          static_cast<QWidget*>(w->history_label)}) {
        EXPECT_EQ(text_colour(light), QColor("#e7e7e7"));
    }
}

TEST_F(GeneratorLayoutTest, DarkLookPaintsWindowAndFrame) {
    auto w = assets->make_window();
    // Near the bottom left corner of the 730 pixel high window: left of the frame, which starts at
    // 20, and below the controls.
    EXPECT_EQ(pixel(&w->root, QPoint(3, 727)), QColor("#242424"));
    const QRect frame = w->options_frame->rect();
    // Eight pixels in and halfway down lies between the frame's edge and its centred controls, so
    // the frame's own fill is read.
    EXPECT_EQ(pixel(w->options_frame, QPoint(8, frame.height() / 2)), QColor("#2b2b2b"));
    EXPECT_EQ(text_colour(&w->root), QColor("#dce4ee"));
}

TEST_F(GeneratorLayoutTest, CheckBoxesAreRoundedBlueWhenSetAndLightWhenClear) {
    auto w = assets->make_window();
    QCheckBox* box = w->digit_var;
    const QRect indicator = indicator_of(box);
    // Fatal, because the sample points below are offsets that suit a 22 pixel indicator.
    ASSERT_EQ(indicator.size(), QSize(22, 22));
    // Left edge, halfway down: clear of the check mark and of the rounded corners.
    const QPoint edge(indicator.left() + 1, indicator.center().y());
    // Four pixels in is past the border, so together with the edge point it tells border from
    // fill.
    const QPoint inside(indicator.left() + 4, indicator.center().y());
    // Seen through the frame, which paints the check box's background.
    auto seen = [&](QPoint at) {
        // Each call grabs the frame anew, so it sees the current state; mapTo turns the box's
        // coordinates into the frame's.
        return pixel(w->options_frame, box->mapTo(w->options_frame, at));
    };
    // The box is expected to start set, with border and fill in one colour.
    EXPECT_EQ(seen(edge), QColor("#4158D0"));
    EXPECT_EQ(seen(inside), QColor("#4158D0"));
    // The corner stays clear: the box is rounded.
    EXPECT_EQ(seen(indicator.topLeft()), QColor("#2b2b2b"));

    box->setChecked(false);
    // Once cleared, the border turns light and the inside shows the frame's background.
    EXPECT_EQ(seen(edge), QColor("#e7e7e7"));
    EXPECT_EQ(seen(inside), QColor("#2b2b2b"));

    // Under the mouse the border takes the accent colour.
    QTest::mouseMove(box, indicator.center());
    // The hover repaint comes through the event loop; a timeout is reported by the check below.
    static_cast<void>(QTest::qWaitFor([&] { return seen(edge) == QColor("#993cda"); }));
    // Compared once more after the wait, so that a failure prints the colour actually found.
    EXPECT_EQ(seen(edge), QColor("#993cda"));
}

}  // namespace
