#pragma once

// An entry of a drop-down list chosen by keyboard, as a user does it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QString>
#include <QTest>

namespace testenv {

// Home, then Down as far as the entry with this text.
inline void ChooseByKeys(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    const int target = box->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < target; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text);
}

}  // namespace testenv
