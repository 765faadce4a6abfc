#pragma once
// What the editor window tests share: a started run-time in a copy of the shipped folder
// whose error windows are collected rather than shown, a step run on the open modal editor
// from its own loop, world points on the screen, a hand's drag, the menu items, and a
// restart in another configuration.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "kv/editors/ui/EditorFrame.h"
#include "kv/foundation/Errors.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {

using namespace kv;

class EditorWindowTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      for (const auto& l : c.memoLines) errors_.push_back(l);
      if (c.memoLines.empty()) errors_.push_back(c.label1 + c.label2);
    };
  }
  void TearDown() override {
    ErrorWindowHook = nullptr;
    ProgramFolderTest::TearDown();
  }

  // Runs `step` on the form `open` finds once it is the active modal window; `close` ends
  // it afterwards unless the step did, so a failed check never hangs. Call before the
  // editor's own loop starts.
  template <class Form>
  static void StepWhenOpen(Form* (*open)(), std::function<void(Form&)> step, std::function<void(Form&)> close) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, open, step, close] {
      Form* f = open();
      if (!f || !f->isVisible() || QApplication::activeModalWidget() != f) return;
      timer->stop();
      timer->deleteLater();
      step(*f);
      if (open() == f && f->isVisible()) close(*f);
    });
    timer->start();
  }

  static QPoint Screen(int32_t x, int32_t y) {
    int32_t sx = 0, sy = 0;
    MapWorldToScreenXY(x, y, sx, sy);
    return {sx, sy};
  }
  // A left-button drag through evenly spaced moves, as a hand makes it.
  static void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    QTest::mousePress(w, Qt::LeftButton, mods, from);
    for (int i = 1; i <= 4; ++i) QTest::mouseMove(w, from + (to - from) * i / 4);
    QTest::mouseRelease(w, Qt::LeftButton, mods, to);
  }
  // Any editor window whose menu bar is MainMenu1.
  template <class Form>
  static QAction* Item(Form& f, const QString& text) {
    for (QAction* a : f.MainMenu1->template findChildren<QAction*>())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
  }
  // Stops the run-time and starts it again from `configuration`.
  static void RestartIn(const char* configuration) {
    StopSystem();
    ClearStartGlobals();
    ConfigFileName = configuration;
    StartSystem();
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
  }

  std::vector<std::string> errors_;
};

}  // namespace kvtest
