// A request to stop a job after the block under way: the front end raises it (the
// Stop button, Ctrl-C, closing the window), the copy loop asks for it between blocks
// and during a slow read.
#pragma once

namespace platix {

class StopRequest {
public:
    void Raise() { raised_ = true; }
    void Clear() { raised_ = false; }
    bool Raised() const { return raised_; }

private:
    bool raised_ = false;
};

}  // namespace platix
