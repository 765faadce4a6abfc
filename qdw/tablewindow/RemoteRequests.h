#pragma once
// Requests from outside the window: command lines of network peers (queued, run one at
// a time when the window is idle, answered "farok" or with "farerror" lines), the table
// notices of peers (acted on at once) and the texts other instances ask this one to run.
// Requests never run inside one another: while one runs, or a program runs, the next
// waits in the queue; a full queue answers "farerror busy".
#include <cstdint>
#include <functional>
#include <string>

#include "qdw/tablewindow/TableWindowState.h"

namespace qdw {

extern bool RemoteRequestBusy;  // PurgeRemoteQueue is the window state's (TableWindowState.h)
extern std::string InstanceText;     // from an instance message of kind 5
extern int32_t InstanceSender;
extern std::string NetInstanceText;  // left by the network client

// What the window does for the notices; empty members do nothing.
struct RemoteNoticeWindow {
  std::function<void(const std::string& file)> updateTable, reopenTable, unblockFace;
  std::function<void(const std::string& rest, const std::string& sender)> blockFace;
  // The window can run queued requests: the client is connected and no file moves.
  std::function<bool()> canRunQueued;
};
RemoteNoticeWindow& RemoteNotices();

void HandleNetRequest(int32_t kind, const std::string& text, const std::string& sender);
// False when the queue was full (the sender was told "farerror busy"). A reaction is a
// request of this window's own reaction program, answering no command of the sender's.
bool EnqueueRemoteRequest(const std::string& text, const std::string& sender, bool reaction = false);
void RunFarCommand(const std::string& text, const std::string& sender);
void RunInstanceText(std::string& text);
// Runs what waits, one queued request per call (a far command with the reactions queued
// right behind it); the window calls it each time its event queue has emptied while
// something waits.
void QdIdleProc();
int32_t QueuedRemoteRequests();
// Queues the program the wait command named, for a message of its filter number (any
// number when 0) or a private one: "FARCOMMAND prog(word,'text','sender')".
void QueueNetReaction(const std::string& sender, int32_t number, const std::string& text);
// Sets NetRequestHook and NetReactionHook.
void InstallRemoteRequests();

}  // namespace qdw
