#pragma once
// A reader of G-code as a machine reads it, written from the language's own rules, for
// checking the programs the editor writes: "#n=v" assignments, and G0/G1 moves whose
// words X, Y and Z hold numbers or a bracketed sum "[#n+v]" of a variable and a number.
// Words a move leaves out keep their last value.
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kvtest {

struct GCodeMoves {
  std::map<int, double> vars;
  struct Move {
    int g;
    double x, y, z;
    bool hasZ;
  };
  std::vector<Move> moves;
  explicit GCodeMoves(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    double x = 0, y = 0, z = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '#') {
        const size_t eq = line.find('=');
        vars[std::stoi(line.substr(1, eq - 1))] = std::stod(line.substr(eq + 1));
        continue;
      }
      std::istringstream words(line);
      std::string w;
      int g = -1;
      bool hasZ = false;
      while (words >> w) {
        const char letter = w[0];
        std::string v = w.substr(1);
        if (letter == 'G') g = std::stoi(v);
        if (letter == 'X') x = std::stod(v);
        if (letter == 'Y') y = std::stod(v);
        if (letter == 'Z') {
          hasZ = true;
          if (v.empty()) words >> v;  // "Z 5"
          z = Value(v);
        }
      }
      if (g == 0 || g == 1) moves.push_back({g, x, y, z, hasZ});
    }
  }
  double Value(std::string v) {
    if (v.front() == '[') v = v.substr(1, v.size() - 2);
    if (v.front() != '#') return std::stod(v);
    size_t end = 1;
    while (end < v.size() && std::isdigit(static_cast<unsigned char>(v[end]))) ++end;
    return vars.at(std::stoi(v.substr(1, end - 1))) + (end < v.size() ? std::stod(v.substr(end)) : 0.0);
  }
};

}  // namespace kvtest
