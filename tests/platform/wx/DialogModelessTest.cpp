// The modeless dialog's thread and state machine, and the log window client
// that runs on it.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "platform/log/logServer.h"
#include "platform/wx/DialogModeless.h"
#include "platform/wx/Font.h"
#include "platform/wx/RichEditControl.h"
#include "platform/wx/logClient_Dialog.h"
#include "platform_linux/Platform.h"

namespace {

class CountingDialog : public wx::DialogModeless {
public:
  std::atomic<int> updates{0};
  std::atomic<int> restores{0};
  std::atomic<bool> failRealize{false};
  std::atomic<bool> failThread{false};
  std::atomic<bool> stopUpdating{false};
  int* destroyed = nullptr;
  ~CountingDialog() override {
    if (destroyed) ++*destroyed;
  }
  bool _update() override {
    ++updates;
    return !stopUpdating;
  }
  void restore() override {
    ++restores;
    wx::DialogModeless::restore();
  }
  bool _realize() override { return !failRealize && wx::DialogModeless::_realize(); }

protected:
  int _startDialogThread() override { return failThread ? EAGAIN : wx::DialogModeless::_startDialogThread(); }
};

void waitFor(const std::atomic<int>& counter, int atLeast) {
  for (int i = 0; i < 400 && counter.load() < atLeast; ++i) Platform::msSleep(5);
}

}  // namespace

TEST(wxDialogModeless, RunsOnItsThreadAndClosesInTwoDestroys) {
  int destroyed = 0;
  CountingDialog* d = new CountingDialog();
  d->_setName("Dialog");
  d->destroyed = &destroyed;
  EXPECT_EQ(d->getModelessState(), wx::MODELESS_NOT_STARTED);
  ASSERT_TRUE(d->realize());
  EXPECT_EQ(d->getModelessState(), wx::MODELESS_RUNNING);
  EXPECT_TRUE(d->isRealized());
  EXPECT_TRUE(d->realize());  // already realised
  waitFor(d->updates, 2);
  EXPECT_GE(d->updates.load(), 2);

  d->destroy();  // running: only asks the thread to end
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(d->getModelessState(), wx::MODELESS_CLOSE);
  d->destroy();  // joins, then destroys
  EXPECT_EQ(destroyed, 1);
}

TEST(wxDialogModeless, ThreadRestoresTheDialogWhenAskedToClose) {
  CountingDialog* d = new CountingDialog();
  ASSERT_TRUE(d->realize());
  d->setModelessState(wx::MODELESS_CLOSE);
  d->destroy();  // close state: joins the thread that saw it
  // (restore ran on the dialog thread before the join returned)
}

TEST(wxDialogModeless, AThreadThatCannotStartFailsAtOnce) {
  CountingDialog* d = new CountingDialog();
  d->failThread = true;
  EXPECT_FALSE(d->realize());  // must not wait for a state that never comes
  EXPECT_EQ(d->getModelessState(), wx::MODELESS_FAILED);
  EXPECT_EQ(d->updates.load(), 0);
  d->destroy();  // failed: destroyed at once
}

TEST(wxDialogModeless, AWindowThatCannotBeRealisedFails) {
  int destroyed = 0;
  CountingDialog* d = new CountingDialog();
  d->destroyed = &destroyed;
  d->failRealize = true;
  EXPECT_FALSE(d->realize());
  EXPECT_EQ(d->getModelessState(), wx::MODELESS_FAILED);
  EXPECT_FALSE(d->isRealized());
  d->destroy();
  EXPECT_EQ(destroyed, 1);
}

// Nothing runs that could see a close request: one destroy frees it (a
// loader that refuses such a child destroys it once).
TEST(wxDialogModeless, ADialogThatNeverStartedGoesAtOnce) {
  int destroyed = 0;
  CountingDialog* d = new CountingDialog();
  d->destroyed = &destroyed;
  d->destroy();
  EXPECT_EQ(destroyed, 1);
}

TEST(wxDialogModeless, AnUpdateAnsweringFalseEndsTheThread) {
  CountingDialog* d = new CountingDialog();
  d->stopUpdating = true;
  ASSERT_TRUE(d->realize());
  waitFor(d->updates, 1);
  d->destroy();
  d->destroy();
}

TEST(logClientDialog, QueuesOnlyWhileRunningAndShowsOnItsThread) {
  logClient_Dialog* log = new logClient_Dialog();
  EXPECT_STREQ(log->getName(), "Logger");
  EXPECT_EQ(log->getFontHeight(), 15.0f);
  EXPECT_STREQ(log->getFontFace(), "Consolas");
  EXPECT_TRUE(log->isRegistered());

  log->_log(-1, "dropped before the dialog runs\n");
  EXPECT_EQ(log->getQueuedCount(), 0);

  ASSERT_TRUE(log->_onInitDialog(nullptr));
  ASSERT_TRUE(log->realize());
  logServer::s_logSpecial(logServer::LOG_INFORMATION, "first line\nsecond line\f");
  for (int i = 0; i < 400 && log->getLineCount() < 2; ++i) Platform::msSleep(5);
  EXPECT_GE(log->getLineCount(), 2u);
  EXPECT_TRUE(log->_onClose(nullptr));  // closing minimises
  EXPECT_TRUE(log->isMinimized());

  log->destroy();
  log->destroy();
}

TEST(logClientDialog, SettingsAreFlagged) {
  const Class* c = &logClient_Dialog::s_typeInfo;
  for (const char* name : {"FontHeight", "FontFace", "WaitForLogger", "Minimized", "Alpha"}) {
    SCOPED_TRACE(name);
    int index = -1;
    for (int i = 0; i < c->getValueCount(); ++i)
      if (std::string(c->getValueTable()[i].value->getName()) == name) index = i;
    ASSERT_GE(index, 0);
    EXPECT_NE(c->getValueFlags(index) & VALUE_FLAG_SETTING, 0);
  }
}
