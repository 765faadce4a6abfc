#pragma once
// The main window's side of the requests from outside: the network requests and table
// notices acted on in its grid, the idle run of queued requests, and the DDE link text
// on the clipboard.
namespace qdw {

class TForm4;

void InstallOutsideRequests(TForm4& form);
// Closes the registry of instances and this instance's message socket (again harmless).
void EndOutsideRequests();

}  // namespace qdw
