// Holding back the signals that end a run (SIGINT, SIGTERM, SIGHUP) for a
// moment. Worker threads are started with them held back for good, so that
// the handler that removes temporary files always runs on the main thread,
// and the main thread holds them back while it creates a temporary file and
// records it for the handler, so that none is made unseen.
#pragma once

#include <pthread.h>

#include <csignal>

namespace pavik {

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace pavik
