// The watch of the stop signals on POSIX; Windows has none (signals_windows.cc).

#include <pthread.h>
#include <signal.h>

#include <mutex>

#include "host/signals.h"

namespace quillmar {
namespace {

void Watch(void* arg) {
  SignalWatch& watch = *static_cast<SignalWatch*>(arg);
  for (;;) {
    int signal = 0;
    if (::sigwait(&watch.stops, &signal) != 0) continue;
    {
      std::lock_guard<std::mutex> hold(watch.lock);
      if (watch.done) return;
    }
    const std::unique_lock<std::mutex> hold = StopRun(*watch.set, *watch.con, signal);
    if (!hold.owns_lock()) continue;
    // End as the signal itself would have, so that the shell or cron sees
    // how the run ended.
    ::signal(signal, SIG_DFL);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
  }
}

}  // namespace

void WatchSignals(SignalWatch& watch, ReplacementSet& set, Console& con) {
  ::sigemptyset(&watch.stops);
  bool any = false;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) {
      ::sigaddset(&watch.stops, signal);
      any = true;
    }
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &watch.old_file_size);
  if (!any) return;
  ::pthread_sigmask(SIG_BLOCK, &watch.stops, &watch.old_mask);
  watch.set = &set;
  watch.con = &con;
  // No thread to spare: the signals keep their usual effect, and the next
  // run removes what this one leaves.
  if (!StartThread(watch.thread, Watch, &watch))
    ::pthread_sigmask(SIG_SETMASK, &watch.old_mask, nullptr);
}

SignalWatch::~SignalWatch() {
  if (thread.started) {
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    int wake = SIGTERM;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
      if (::sigismember(&stops, signal) == 1) wake = signal;
    ::pthread_kill(thread.id, wake);
    JoinThread(thread);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  }
  ::sigaction(SIGXFSZ, &old_file_size, nullptr);
}

}  // namespace quillmar
