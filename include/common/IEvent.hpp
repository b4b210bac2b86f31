#pragma once
// An event addressed to the GUI front end; dispatch hands its content to the
// matching operation of the front end.

namespace GUI {
class IGUI;
}

namespace Common {

class IEvent {
public:
    virtual ~IEvent() = default;
    virtual void dispatch(GUI::IGUI& gui) = 0;
};

} // namespace Common
