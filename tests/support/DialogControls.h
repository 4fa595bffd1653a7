// Finding a dialog's control by the id it carries as its object name.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

template <typename T>
T* Control(QWidget* dlg, int id) {
  T* w = dlg->findChild<T*>(QString::number(id));
  EXPECT_NE(w, nullptr) << "control " << id;
  return w;
}
