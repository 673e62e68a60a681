// A request to stop a job after the block under way: the front end raises it (the
// Stop button, Ctrl-C, closing the window), the copy loop asks for it between blocks
// and during a slow read. The window raises it on its own thread while the job runs
// on another, and a signal handler may raise it: an atomic flag serves both.
#pragma once

#include <atomic>

namespace platix {

class StopRequest {
public:
    StopRequest() = default;
    // A state copied whole (a fresh run's state) takes the flag as it stands.
    StopRequest(const StopRequest& other) : raised_(other.Raised()) {}
    StopRequest& operator=(const StopRequest& other) {
        raised_.store(other.Raised());
        return *this;
    }

    void Raise() { raised_.store(true); }
    void Clear() { raised_.store(false); }
    bool Raised() const { return raised_.load(); }

private:
    std::atomic<bool> raised_{false};
};

}  // namespace platix
