// Every text the window shows can be read whole: on every tab, sub-tab and dialog, at the sizes
// the window really takes, no label, button or check box needs more room than it was given.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTabWidget>
#include <QTextLayout>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/raw_tabs.h"
#include "gui/terms_dialog.h"
#include "gui/wrapped_label.h"
#include "gui/write_tab.h"
#include "gui_test_support.h"

namespace qvr {
namespace {

using testing::WindowTest;

QString size_text(QSize s) {
    return QString("%1x%2").arg(s.width()).arg(s.height());
}

// The texts under `top`, shown now, that need more room than they have: a wrapping label the
// height of its text at its width (and its longest word's width), any other label or button
// the size of its text on its lines.
std::vector<std::string> clipped_texts(const QWidget* top, const std::string& where) {
    std::vector<std::string> clipped;
    auto check = [&](const QWidget* w, const QString& text, QSize need) {
        if (need.width() <= w->width() && need.height() <= w->height()) return;
        QString shown = text;
        shown.remove(QChar(0x200B));
        clipped.push_back(where + ": \"" + shown.toStdString() + "\" needs " +
                          size_text(need).toStdString() + ", has " +
                          size_text(w->size()).toStdString());
    };
    for (const QLabel* label : top->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        check(label, label->text(),
              label->wordWrap() ? QSize(label->minimumSizeHint().width(),
                                        label->heightForWidth(label->width()))
                                : label->sizeHint());
    }
    for (const QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        check(button, button->text(), QSize(button->sizeHint().width(), 0));
    }
    return clipped;
}

void settle(QWidget& top) {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        if (top.layout()) top.layout()->activate();
    }
}

// Each page of a notebook in turn, and each page of a sub-notebook on it.
void walk_pages(QWidget& window, QTabWidget* notebook, const std::string& where,
                std::vector<std::string>& clipped) {
    for (int i = 0; i < notebook->count(); ++i) {
        notebook->setCurrentIndex(i);
        settle(window);
        const std::string page = where + notebook->tabText(i).toStdString();
        const auto sub_notebooks = notebook->widget(i)->findChildren<QTabWidget*>();
        if (sub_notebooks.isEmpty()) {
            // A text shown on every sub-tab (the button column's) is named once.
            for (auto& c : clipped_texts(&window, page))
                if (std::none_of(clipped.begin(), clipped.end(), [&](const std::string& seen) {
                        return seen.substr(seen.find(": ")) == c.substr(c.find(": "));
                    }))
                    clipped.push_back(c);
            continue;
        }
        walk_pages(window, sub_notebooks.first(), page + " / ", clipped);
    }
}

TEST_F(WindowTest, EveryTabAndDialogHasRoomForItsTexts) {
    QVR62471B_GUI& w = open();
    w.close();  // saves a complete file, loaded back under a name wider than its label
    const std::string long_name =
        folder.file("bench_configuration_for_the_long_storage_test_of_december.yaml");
    std::filesystem::copy_file(folder.file("config.yaml"), long_name);
    w.post_init();
    dialogs.open_answers = {long_name};
    click("WRITAB_READ");
    ASSERT_TRUE(dialogs.errors().empty()) << dialogs.errors().front().text;

    std::vector<std::string> clipped;
    walk_pages(w, w.notebook(), "", clipped);

    TermsDialog terms(true, folder.str(), w.logo_image(), &w);
    terms.show();
    settle(terms);
    for (auto& c : clipped_texts(&terms, "Terms of Usage")) clipped.push_back(c);
    terms.reject();

    AboutBox about(w.constants().MAIN_TITLE, &w);
    about.show();
    settle(about);
    for (auto& c : clipped_texts(&about, "About")) clipped.push_back(c);
    about.reject();

    EXPECT_TRUE(clipped.empty()) << ::testing::PrintToString(clipped);
}

// The loaded file's path wraps only after a separator: "qvr-gui-" at a line's end would read as
// another folder.
TEST(BreakablePathText, LinesEndAtASeparator) {
    testing::test_app();
    const QFont font;
    const QFontMetrics metrics(font);
    const QString path = "/home/engineer/projects/qvr-gui-settings/bench-set-up/storage-test.yaml";
    for (const char* room : {"/home/engineer/projects/qvr-gui-se", "/home/engineer/projects/"}) {
        const int width = metrics.horizontalAdvance(room);
        QTextLayout layout(breakable_path_text(path, metrics, width), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString text = layout.text().mid(line.textStart(), line.textLength());
            text.remove(QChar(0x200B)).remove(QChar(0x2060));
            lines << text.trimmed();
        }
        layout.endLayout();
        ASSERT_GT(lines.size(), 1) << room;
        EXPECT_EQ(lines.join(""), path);
        for (int i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(lines[i].endsWith('/')) << lines.join(" | ").toStdString();
    }
}

}  // namespace
}  // namespace qvr
