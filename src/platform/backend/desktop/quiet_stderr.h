// Holds back what libraries print to standard error while they look for a
// device (ALSA's search for a sound card, Wayland's complaints when X is
// missing): the front end says in one line of its own what came of it. Holds
// on several threads overlap: it is quiet until the last one ends.
#pragma once

namespace eng::desktop {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;
};

}  // namespace eng::desktop
