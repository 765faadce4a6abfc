#pragma once
// Binds the DDE server to the main window: requests run through its command run while
// its grid shows a table, and the status bar tells of the conversation.
namespace qdw {

class TForm4;

// Binds and starts serving; false when another instance serves the conversation.
bool BindDdeServer(TForm4& form);
void UnbindDdeServer();

}  // namespace qdw
