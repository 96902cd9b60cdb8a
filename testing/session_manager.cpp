// session_manager: a small X session manager (XSMP over ICE) for the end-to-end test of the native
// window's log-out. It listens on local sockets alone, takes one client and, on a cue read from standard
// input, asks it to save itself as a log-out or a checkpoint would, then ends or resumes the session.
// It reports, one line each on standard output:
//   listening <address>       the value for SESSION_MANAGER
//   registered <client id>    the client's registration, answered
//   saving <shutdown|checkpoint>
//                             SaveYourself sent (save type both, interact style any, not fast)
//   done <success 0|1>        SaveYourselfDone from the client; with --copy-at-done FILE COPY, FILE was
//                             copied to COPY before this line, as the moment the client called itself done
//   died | cancelled          Die sent, or ShutdownCancelled
//   closed                    the client's connection has gone; the program then ends
// Cues, one a line on standard input: shutdown, checkpoint, die, cancel. A checkpoint is completed
// (SaveComplete) as soon as the client is done. Standard input at its end ends the program too.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// xtrans, inside ICE: a transport named here is not listened on. Only local sockets are wanted.
extern "C" int _IceTransNoListen(const char* protocol);

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct Client {
  IceConn ice = nullptr;
  SmsConn sms = nullptr;
  bool checkpoint = false;  // the save in progress is a checkpoint
  bool closed = false;
};

Client client;
std::string copyFrom, copyTo;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Any local client may connect: the sockets are the test's own, and no authority file is involved.
Bool AcceptAnyHost(char*) { return True; }

// The client's connection fails without ending this program (ICE's default handler would exit).
void IgnoreIoError(IceConn) {}

Status OnRegisterClient(SmsConn sms, SmPointer, char* previousId) {
  std::free(previousId);  // a new client alone: no session is restored
  char* id = SmsGenerateClientID(sms);
  std::string given = id != nullptr ? id : "1tarnveltest";
  std::free(id);
  Say("registered " + given);
  (void)SmsRegisterClientReply(sms, const_cast<char*>(given.c_str()));  // fails only on a broken link
  return True;
}

void OnInteractRequest(SmsConn sms, SmPointer, int) { SmsInteract(sms); }
void OnInteractDone(SmsConn, SmPointer, Bool) {}
void OnSaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void OnSaveYourselfPhase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

void OnSaveYourselfDone(SmsConn sms, SmPointer, Bool success) {
  if (!copyFrom.empty()) {
    std::ifstream from(copyFrom, std::ios::binary);
    std::ofstream to(copyTo, std::ios::binary | std::ios::trunc);
    to << from.rdbuf();
  }
  Say(std::string("done ") + (success ? "1" : "0"));
  if (client.checkpoint) SmsSaveComplete(sms);
}

void OnCloseConnection(SmsConn sms, SmPointer, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  SmsCleanUp(sms);
  client.sms = nullptr;
  client.closed = true;
}

void OnSetProperties(SmsConn, SmPointer, int count, SmProp** properties) {
  for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
  std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

void OnGetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

Status OnNewClient(SmsConn sms, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
  client.sms = sms;
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  *callbacks = SmsCallbacks{};  // no manager data for any of them
  callbacks->register_client.callback = OnRegisterClient;
  callbacks->interact_request.callback = OnInteractRequest;
  callbacks->interact_done.callback = OnInteractDone;
  callbacks->save_yourself_request.callback = OnSaveYourselfRequest;
  callbacks->save_yourself_phase2_request.callback = OnSaveYourselfPhase2Request;
  callbacks->save_yourself_done.callback = OnSaveYourselfDone;
  callbacks->close_connection.callback = OnCloseConnection;
  callbacks->set_properties.callback = OnSetProperties;
  callbacks->delete_properties.callback = OnDeleteProperties;
  callbacks->get_properties.callback = OnGetProperties;
  return True;
}

// One cue from the test; false for one this program does not know, or one with no client to take it.
bool TakeCue(const std::string& cue) {
  if (client.sms == nullptr) return false;
  if (cue == "shutdown" || cue == "checkpoint") {
    client.checkpoint = cue == "checkpoint";
    SmsSaveYourself(client.sms, SmSaveBoth, client.checkpoint ? False : True, SmInteractStyleAny, False);
    Say("saving " + cue);
  } else if (cue == "die") {
    SmsDie(client.sms);
    Say("died");
  } else if (cue == "cancel") {
    SmsShutdownCancelled(client.sms);
    Say("cancelled");
  } else {
    return false;
  }
  IceFlush(client.ice);
  return true;
}

// The client's messages; false once its connection has gone.
bool ProcessClient() {
  const IceProcessMessagesStatus status = IceProcessMessages(client.ice, nullptr, nullptr);
  if (status == IceProcessMessagesSuccess && !client.closed) {
    const IceConnectStatus connect = IceConnectionStatus(client.ice);
    if (connect == IceConnectPending || connect == IceConnectAccepted) return true;
  }
  if (client.sms != nullptr) SmsCleanUp(client.sms);
  client.sms = nullptr;
  if (status != IceProcessMessagesConnectionClosed) {  // closed, ICE has freed the connection itself
    IceSetShutdownNegotiation(client.ice, False);
    (void)IceCloseConnection(client.ice);  // its status says only how it closed
  }
  client.ice = nullptr;
  Say("closed");
  return false;
}

int Run(int listenCount, IceListenObj* listeners) {
  std::string input;
  for (;;) {
    std::vector<pollfd> watched;
    watched.push_back(pollfd{STDIN_FILENO, POLLIN, 0});
    if (client.ice != nullptr) {
      watched.push_back(pollfd{IceConnectionNumber(client.ice), POLLIN, 0});
    } else {
      for (int i = 0; i < listenCount; ++i) watched.push_back(pollfd{IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) return ExitFailed;
    if (watched[0].revents != 0) {
      char bytes[256];
      const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
      if (count <= 0) return ExitDone;  // the test has nothing more to say
      input.append(bytes, static_cast<size_t>(count));
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        const std::string cue = input.substr(0, end);
        if (!TakeCue(cue)) {
          std::fprintf(stderr, "session_manager: cannot take the cue \"%s\" now\n", cue.c_str());
          return ExitFailed;
        }
      }
    }
    for (size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      if (client.ice != nullptr) {
        if (!ProcessClient()) return ExitDone;
      } else {
        IceAcceptStatus accepted = IceAcceptFailure;
        client.ice = IceAcceptConnection(listeners[i - 1], &accepted);
        if (accepted != IceAcceptSuccess) client.ice = nullptr;
        break;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--copy-at-done") == 0) {
    copyFrom = argv[2];
    copyTo = argv[3];
  } else if (argc != 1) {
    std::fputs("usage: session_manager [--copy-at-done FILE COPY]\n", stderr);
    return ExitUsage;
  }
  char error[256] = "";
  if (!SmsInitialize("tarnvel-test", "1.0", OnNewClient, nullptr, AcceptAnyHost, sizeof error, error)) {
    std::fprintf(stderr, "session_manager: %s\n", error);
    return ExitFailed;
  }
  for (const char* remote : {"tcp", "inet", "inet6"}) (void)_IceTransNoListen(remote);  // unknown names are refused, harmlessly
  IceSetIOErrorHandler(IgnoreIoError);
  int listenCount = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error) || listenCount == 0) {
    std::fprintf(stderr, "session_manager: cannot listen: %s\n", error);
    return ExitFailed;
  }
  for (int i = 0; i < listenCount; ++i) IceSetHostBasedAuthProc(listeners[i], AcceptAnyHost);
  char* address = IceComposeNetworkIdList(listenCount, listeners);
  Say(std::string("listening ") + address);
  std::free(address);
  const int status = Run(listenCount, listeners);
  IceFreeListenObjs(listenCount, listeners);  // removes the sockets
  return status;
}
