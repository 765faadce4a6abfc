#pragma once
// A program of the command language as an HTML page: remarks, strings, numbers, command
// words, sub-words and function names coloured in a preformatted block. Its colouring
// rules are its own, not the editor's. Menu files go to the HTML menu writer instead.
#include <string>
#include <string_view>

namespace qdw {

// An empty output name writes "RESULT_FILE.HTM". Errors become the run error.
void ProgramTextToHtml(std::string_view programFile, std::string_view outputFile);
std::string ConvertProgramLineToHtml(std::string_view line);
void WriteMenuFileHtml(std::string_view menuFile, std::string_view text, std::string_view outputFile);

}  // namespace qdw
