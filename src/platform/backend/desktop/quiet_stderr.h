// Holds back what libraries print to standard error while they look for a
// device (ALSA's search for a sound card, Wayland's complaints when X is
// missing): the front end says in one line of its own what came of it.
#pragma once

namespace eng::desktop {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace eng::desktop
