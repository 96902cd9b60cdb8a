// xdnd_source: another X client for the end-to-end test of the native window. It finds the window by
// its title, drops URIs on it with a real XDND exchange (protocol version 5: enter, position, status,
// drop, the data through the XdndSelection, finished) and reports, one line each on standard output:
//   window <id> <width>x<height>         the target, as the server has it
//   status <accepted 0|1> <action>       the answer to the position
//   title <server ms> <text>             each change of the window's title (_NET_WM_NAME) meanwhile
//   finished <accepted 0|1> <action>     the end of the drop (with --settle MS, titles go on being
//                                        reported until none has changed for MS milliseconds)
// A title change carries the server's time of the change; its text is read when the change is seen, so
// a title replaced at once by the next may be reported with the later text.
// With --clipboard instead of URIs it prints the text of the CLIPBOARD selection and nothing else; with
// --close it asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitUsage = 2;
constexpr int ExitNoWindow = 3;
constexpr int ExitRefused = 4;
constexpr int ExitTimeout = 5;

constexpr long XdndVersion = 5;

using Clock = std::chrono::steady_clock;

Display* Server = nullptr;

Atom AtomNamed(const char* name) { return XInternAtom(Server, name, False); }

std::string AtomName(Atom atom) {
  if (atom == None) return "None";
  char* name = XGetAtomName(Server, atom);
  std::string result = name != nullptr ? name : "?";
  if (name != nullptr) XFree(name);
  return result;
}

// The bytes of a property of window, of any type; empty when it is missing.
std::string PropertyBytes(Window window, Atom property, Atom* type = nullptr) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string result;
  if (XGetWindowProperty(Server, window, property, 0, 1 << 20, False, AnyPropertyType, &actualType, &format, &count,
                         &after, &data) == Success && data != nullptr) {
    result.assign(reinterpret_cast<const char*>(data), count * static_cast<unsigned long>(format / 8));
  }
  if (data != nullptr) XFree(data);
  if (type != nullptr) *type = actualType;
  return result;
}

bool HasProperty(Window window, Atom property) {
  Atom type = None;
  (void)PropertyBytes(window, property, &type);
  return type != None;
}

bool Viewable(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(Server, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The first window under root, depth first, titled title, that takes XDND and is shown.
Window FindWindow(Window root, const std::string& title) {
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(Server, root, &rootReturn, &parent, &children, &count) == 0) return None;
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    if (PropertyBytes(children[i], AtomNamed("_NET_WM_NAME")) == title && HasProperty(children[i], AtomNamed("XdndAware")) &&
        Viewable(children[i])) {
      found = children[i];
    } else {
      found = FindWindow(children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Waits for an event for at most the time left until deadline; false when none came.
bool NextEvent(XEvent& event, Clock::time_point deadline) {
  while (XPending(Server) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd descriptor{ConnectionNumber(Server), POLLIN, 0};
    (void)poll(&descriptor, 1, static_cast<int>(left));  // woken by data or the deadline; XPending decides
  }
  XNextEvent(Server, &event);
  return true;
}

// A server timestamp: the time of a change to a property of our own window.
Time ServerTime(Window own) {
  const Atom stamp = AtomNamed("XDND_SOURCE_TIMESTAMP");
  XChangeProperty(Server, own, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  for (;;) {
    XWindowEvent(Server, own, PropertyChangeMask, &event);
    if (event.xproperty.atom == stamp) return event.xproperty.time;
  }
}

void SendXdnd(Window target, const char* type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = Server;
  event.xclient.window = target;
  event.xclient.message_type = AtomNamed(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(Server, target, False, NoEventMask, &event);
  XFlush(Server);
}

// Answers a request for the selection: text/uri-list (and its list of targets); refuses anything else.
void AnswerSelection(const XSelectionRequestEvent& request, const std::string& uriList) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = Server;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = request.property != None ? request.property : request.target;
  const Atom uriListType = AtomNamed("text/uri-list");
  if (request.target == uriListType) {
    XChangeProperty(Server, request.requestor, reply.xselection.property, uriListType, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
  } else if (request.target == AtomNamed("TARGETS")) {
    const Atom targets[] = {AtomNamed("TARGETS"), uriListType};
    XChangeProperty(Server, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 2);
  } else {
    reply.xselection.property = None;
  }
  XSendEvent(Server, request.requestor, False, NoEventMask, &reply);
  XFlush(Server);
}

// With settleMilliseconds, the titles are still reported after the drop's end until none has changed
// for that long: the window repairs on a thread of its own, after the drop is over.
int Drop(Window target, const std::vector<std::string>& uris, int timeoutSeconds, int settleMilliseconds) {
  std::string uriList;
  for (const std::string& uri : uris) uriList += uri + "\r\n";

  XWindowAttributes attributes{};
  XGetWindowAttributes(Server, target, &attributes);
  std::printf("window 0x%lx %dx%d\n", target, attributes.width, attributes.height);
  XSelectInput(Server, target, PropertyChangeMask);

  const Window root = DefaultRootWindow(Server);
  const Window source = XCreateSimpleWindow(Server, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(Server, source, PropertyChangeMask);
  const long version = XdndVersion;
  XChangeProperty(Server, source, AtomNamed("XdndAware"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  const Time time = ServerTime(source);
  XSetSelectionOwner(Server, AtomNamed("XdndSelection"), source, time);

  int x = 0, y = 0;
  Window child = None;
  XTranslateCoordinates(Server, target, root, attributes.width / 2, attributes.height / 2, &x, &y, &child);
  const long sourceId = static_cast<long>(source);
  SendXdnd(target, "XdndEnter", sourceId, XdndVersion << 24, static_cast<long>(AtomNamed("text/uri-list")), None, None);
  SendXdnd(target, "XdndPosition", sourceId, 0, (static_cast<long>(x) << 16) | y, static_cast<long>(time),
           static_cast<long>(AtomNamed("XdndActionCopy")));

  const Atom netWmName = AtomNamed("_NET_WM_NAME");
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  bool dropped = false;
  bool finished = false;
  auto settled = deadline;
  XEvent event;
  while (NextEvent(event, finished ? std::min(settled, deadline) : deadline)) {
    if (event.type == SelectionRequest) {
      AnswerSelection(event.xselectionrequest, uriList);
    } else if (event.type == PropertyNotify && event.xproperty.window == target && event.xproperty.atom == netWmName) {
      std::printf("title %lu %s\n", event.xproperty.time, PropertyBytes(target, netWmName).c_str());
      settled = Clock::now() + std::chrono::milliseconds(settleMilliseconds);
    } else if (event.type == ClientMessage && event.xclient.message_type == AtomNamed("XdndStatus") && !dropped) {
      const bool accepted = (event.xclient.data.l[1] & 1) != 0;
      std::printf("status %d %s\n", accepted ? 1 : 0, AtomName(static_cast<Atom>(event.xclient.data.l[4])).c_str());
      if (!accepted) {
        SendXdnd(target, "XdndLeave", sourceId, 0, 0, 0, 0);
        return ExitRefused;
      }
      SendXdnd(target, "XdndDrop", sourceId, 0, static_cast<long>(time), 0, 0);
      dropped = true;
    } else if (event.type == ClientMessage && event.xclient.message_type == AtomNamed("XdndFinished")) {
      const bool accepted = (event.xclient.data.l[1] & 1) != 0;
      std::printf("finished %d %s\n", accepted ? 1 : 0, AtomName(static_cast<Atom>(event.xclient.data.l[2])).c_str());
      if (settleMilliseconds <= 0) return ExitDone;
      finished = true;
      settled = Clock::now() + std::chrono::milliseconds(settleMilliseconds);
    }
    std::fflush(stdout);
  }
  if (finished) return ExitDone;
  std::fprintf(stderr, "xdnd_source: no %s within %d s\n", dropped ? "XdndFinished" : "XdndStatus", timeoutSeconds);
  return ExitTimeout;
}

int PrintClipboard(int timeoutSeconds) {
  const Window own = XCreateSimpleWindow(Server, DefaultRootWindow(Server), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(Server, own, PropertyChangeMask);
  const Atom property = AtomNamed("XDND_SOURCE_CLIPBOARD");
  XConvertSelection(Server, AtomNamed("CLIPBOARD"), AtomNamed("UTF8_STRING"), property, own, ServerTime(own));
  XFlush(Server);
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  XEvent event;
  while (NextEvent(event, deadline)) {
    if (event.type != SelectionNotify) continue;
    if (event.xselection.property == None) return ExitRefused;
    const std::string text = PropertyBytes(own, property);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return ExitDone;
  }
  return ExitTimeout;
}

// What a window manager sends when the user closes the window.
int Close(Window target) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = Server;
  event.xclient.window = target;
  event.xclient.message_type = AtomNamed("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(AtomNamed("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(Server, target, False, NoEventMask, &event);
  return ExitDone;
}

// Finds the window and does what was asked of it.
int Run(bool clipboard, bool closeWindow, const std::string& title, int timeoutSeconds, int settleMilliseconds,
        const std::vector<std::string>& uris) {
  if (clipboard) return PrintClipboard(timeoutSeconds);

  Window target = None;
  const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  while ((target = FindWindow(DefaultRootWindow(Server), title)) == None && Clock::now() < deadline) {
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 20);  // the window may not be mapped yet: look again shortly
  }
  if (target == None) {
    std::fprintf(stderr, "xdnd_source: no window titled '%s' that takes drops\n", title.c_str());
    return ExitNoWindow;
  }
  if (closeWindow) return Close(target);
  return Drop(target, uris, timeoutSeconds, settleMilliseconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::string title = "Tarnvel";
  int timeoutSeconds = 30;
  int settleMilliseconds = 0;
  bool clipboard = false;
  bool closeWindow = false;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "--title") == 0 && first + 1 < argc) {
      title = argv[++first];
    } else if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
      timeoutSeconds = std::atoi(argv[++first]);
    } else if (std::strcmp(argv[first], "--settle") == 0 && first + 1 < argc) {
      settleMilliseconds = std::atoi(argv[++first]);
    } else if (std::strcmp(argv[first], "--clipboard") == 0) {
      clipboard = true;
    } else if (std::strcmp(argv[first], "--close") == 0) {
      closeWindow = true;
    } else {
      break;
    }
  }
  if (!clipboard && !closeWindow && first == argc) {
    std::fputs("usage: xdnd_source [--title TITLE] [--timeout SECONDS] [--settle MS] URI...\n"
               "       xdnd_source [--title TITLE] [--timeout SECONDS] --close\n"
               "       xdnd_source [--timeout SECONDS] --clipboard\n", stderr);
    return ExitUsage;
  }
  Server = XOpenDisplay(nullptr);
  if (Server == nullptr) {
    std::fputs("xdnd_source: cannot open the display\n", stderr);
    return ExitNoWindow;
  }
  const int status = Run(clipboard, closeWindow, title, timeoutSeconds, settleMilliseconds, std::vector<std::string>(argv + first, argv + argc));
  // Waits until the server has handled every request: a client that leaves at once after a flush may
  // see its last requests dropped with the connection.
  XCloseDisplay(Server);
  return status;
}

