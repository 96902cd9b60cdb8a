// What the Linux window lends the windows' core: a std::thread, the application's event loop for the
// posts, one mutex and one condition.
#include "ui/window_port.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ui/repair_queue.h"
#include "ui/qt/main_window.h"

struct PortThread {
  std::thread thread;
};

namespace {

std::mutex lock;
std::condition_variable wake;

}  // namespace

PortThread* StartPortThread(void (*run)(void*), void* argument) {
  return new PortThread{std::thread(run, argument)};
}

void JoinPortThread(PortThread* thread) {
  thread->thread.join();
  delete thread;
}

void PostRepairDone(unsigned serial) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), [serial] { OnRepairDone(serial); }, Qt::QueuedConnection);
}

bool PostReportsReady() {
  if (QCoreApplication::instance() == nullptr) return false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &ShowReports, Qt::QueuedConnection);
  return true;
}

void LockPort() { lock.lock(); }

void UnlockPort() { lock.unlock(); }

void WaitPort() {
  std::unique_lock<std::mutex> held(lock, std::adopt_lock);
  (void)wake.wait_for(held, std::chrono::milliseconds(100));  // woken, or the caller looks again
  (void)held.release();  // the caller holds the lock still
}

void WakePort() { wake.notify_all(); }

uint32_t PortMilliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
