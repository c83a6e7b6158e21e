// Find through the window's keys on the installed data: a name that several comets share
// lists them to choose from, and the chart is centred on the one chosen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "app/tests/dialog_driver.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"

namespace {

class FindWindowTest : public ChartWindowTest {};

TEST_F(FindWindowTest, ANameOfSeveralCometsListsThemToChooseFrom) {
    const std::string chosen = "C/2017 E2 (Tsuchinshan)";
    double want[2];
    if (api_find_object(0, 4103, chosen.c_str(), want) != 0) GTEST_SKIP() << "the kit has no " << chosen;
    std::vector<std::string> listed;
    bool typed = false, picked = false;
    // The prompt of Ctrl+F takes the name; the list that follows names the comets.
    answer_next_dialog([&](QWidget* prompt) {
        auto* edit = prompt->findChild<QLineEdit*>("107");
        if (!edit) return static_cast<void>(static_cast<QDialog*>(prompt)->reject());
        edit->setText("Tsuchinshan");
        typed = true;
        answer_next_dialog([&](QWidget* w) {
            auto* list = w->findChild<QListWidget*>();
            if (!list) return static_cast<void>(static_cast<QDialog*>(w)->reject());
            for (int i = 0; i < list->count(); ++i) {
                listed.push_back(list->item(i)->text().trimmed().toStdString());
                if (listed.back() == chosen) list->setCurrentRow(i);
            }
            picked = true;
            press(w, 1);
        }, prompt);
        static_cast<QDialog*>(prompt)->accept();
    });
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] { return picked; }));
    EXPECT_TRUE(typed);
    ASSERT_GE(listed.size(), 2u);
    for (const std::string& name : listed) EXPECT_NE(name.find("Tsuchinshan"), std::string::npos) << name;
    EXPECT_NE(std::find(listed.begin(), listed.end(), chosen), listed.end());
    double centre[2];
    ASSERT_EQ(api_get_centre(0, centre, 1), 0);
    EXPECT_NEAR(centre[0], want[0], 1e-6);
    EXPECT_NEAR(centre[1], want[1], 1e-6);
}

} // namespace
