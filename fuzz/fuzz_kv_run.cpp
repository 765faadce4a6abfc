// Program sources from outside, compiled and run: labels and GOTO, calls and recursion,
// CASE, texts, cells of a base. Whatever the bytes, the run ends in a result or a run
// error, with no frame, table or run state left for the next program. A program that runs
// on is stopped as Cancel would stop it. With SUITE_FUZZ_WRITE_SEEDS=<folder> it first
// writes its seeds there; with SUITE_FUZZ_PRINT=1 it prints each run's outcome, so that
// two builds can be compared on the same sources.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const char* const kSeeds[] = {
    "MODULE P(N: NUMBER): NUMBER;\rVAR I, R: NUMBER;\rLABEL AGAIN, DONE;\rBEGIN\r"
    "AGAIN: I := I + 1;\rIF I > N THEN GOTO DONE;\rR := R + I;\rGOTO AGAIN;\rDONE: RESULT R;\rEND.\r",
    "MODULE P(N: NUMBER): NUMBER;\rVAR R, I, J: NUMBER;\rLABEL NEXT, OUT;\rBEGIN\r"
    "WHILE I < 4 DO BEGIN I := I + 1; J := 0;\r"
    "  WHILE J < 5 DO BEGIN J := J + 1; IF J = N THEN BEGIN GOTO NEXT; END; R := R + 1; END;\r"
    "  NEXT: R := R + 10; IF R > 60 THEN GOTO OUT; END;\rOUT: RESULT R;\rEND.\r",
    "MODULE P(N: NUMBER): NUMBER;\rFUNCTION FIB(K: NUMBER): NUMBER;\rBEGIN\r"
    "IF K < 2 THEN RESULT K ELSE RESULT FIB(K - 1) + FIB(K - 2);\rEND;\r"
    "FUNCTION F(K: NUMBER): NUMBER;\rVAR L: NUMBER;\rBEGIN\rL := K * 2;\rIF K > 0 THEN L := L + F(K - 1);\r"
    "RESULT L + K;\rEND;\rBEGIN\rRESULT FIB(N) * 1000 + F(N);\rEND.\r",
    "MODULE P(N: NUMBER): TEXT;\rVAR A, B: NUMBER; S: TEXT;\r"
    "FUNCTION SWAP(@X: NUMBER; @Y: NUMBER): NUMBER;\rVAR T: NUMBER;\rBEGIN\rT := X; X := Y; Y := T; RESULT 0;\rEND;\r"
    "FUNCTION W(T: TEXT; K: NUMBER): TEXT;\rVAR U: TEXT;\rBEGIN\rIF K <= 0 THEN RESULT T\r"
    "ELSE BEGIN U := T + K; RESULT W(U, K - 1) + '.'; END;\rEND;\r"
    "BEGIN\rA := N; B := 2; SWAP(A, B);\rS := W('x', N) + '/' + A + ',' + B;\rRESULT S;\rEND.\r",
    "MODULE P(N: NUMBER): TEXT;\rVAR I, TWO: NUMBER; R: TEXT;\rBEGIN\rTWO := 2;\r"
    "WHILE I < N DO BEGIN I := I + 1;\r"
    "  CASE I OF 1: APPEND(R, 'a'); TWO: APPEND(R, 'b'); ELSE APPEND(R, '.'); END;\r"
    "  CASE 'k' + I OF 'k3': APPEND(R, '!'); END;\rEND;\rRESULT R + LENSTR(R);\rEND.\r",
    "MODULE P(N: NUMBER): TEXT;\rVAR I, S: NUMBER; T: TEXT;\rBEGIN\r"
    "NEWBASE('FZ', 'FZ', 4, 8, 12, 0);\rI := 1;\r"
    "WHILE I <= 3 DO BEGIN SETCELL (I, 1) := 'row ' + I; SETCELL (I, 2) := I * N; S := S + NCELL(I, 2);"
    " I := I + 1; END;\rSETCELL (N, 3) := S;\rRESULT '' + S + '/' + SCELL(1, 1) + NCELL(2, 2) + (3, 2);\rEND.\r",
    "MODULE P(N: NUMBER): NUMBER;\rVAR R: NUMBER;\rLABEL L;\r"
    "FUNCTION G(K: NUMBER): NUMBER;\rVAR M: NUMBER;\rLABEL OUT;\rBEGIN\r"
    "WHILE M < 10 DO BEGIN M := M + 1; IF M = K THEN BEGIN GOTO OUT; END; END;\rOUT: RESULT M;\rEND;\r"
    "BEGIN\rL: R := R + G(N);\rIF R < 30 THEN GOTO L;\rIF N = 0 THEN LEAVE 1;\rRESULT R / N;\rEND.\r",
    // Routines of numbers only: the module's variables changed by calls while an
    // expression reads them, CASE in a recursion, built-ins and a run error deep down.
    "MODULE P(A: NUMBER): NUMBER;\rVAR M, R: NUMBER;\rFUNCTION INC(X: NUMBER): NUMBER;\rBEGIN\rM := M + X;\rRESULT M;\rEND;\r"
    "FUNCTION H(K: NUMBER): NUMBER;\rBEGIN\rAPPEND(M, K);\rIF K > 0 THEN RESULT H(K - 1) + M ELSE RESULT INC(1) - M;\rEND;\r"
    "BEGIN\rM := A;\rR := M + INC(1);\rR := R * 100 + (INC(1) + M);\rR := R * 100 + H(2);\rRESULT R * 100 + M;\rEND.\r",
    "MODULE P(N: NUMBER): NUMBER;\rVAR R, I: NUMBER;\rFUNCTION F(K: NUMBER): NUMBER;\rBEGIN\rCASE K OF\r1: RESULT 10;\r"
    "2: RESULT 20;\r-1: RESULT F(K + 2) * 3;\rELSE IF K > 0 THEN RESULT F(K - 1) + 1 ELSE RESULT -100;\rEND;\rEND;\r"
    "BEGIN\rR := F(N);\rWHILE I < 3 DO BEGIN I := I + 1; CASE I * 2 - N OF 0: R := R + 0.25; 2: R := R + 0.5; END; END;\r"
    "RESULT R;\rEND.\r",
    "MODULE P(N: NUMBER): TEXT;\rVAR T: TEXT;\rFUNCTION F(K: NUMBER): NUMBER;\rVAR C: NUMBER;\rBEGIN\r"
    "C := ROUND(SIN(K) * 100) + ABS(K - 2);\rIF K > 0 THEN RESULT F(K - 1) + C ELSE RESULT C / (N - 3);\rEND;\r"
    "BEGIN\rT := '' + F(N) + '/' + F(N * 2);\rRESULT T;\rEND.\r",
};

// A longer budget with SUITE_FUZZ_PRINT, so that a slower build ends the same programs.
const int64_t kRunMs = std::getenv("SUITE_FUZZ_PRINT") ? 2000 : 50;
std::string gFolder;
std::atomic<int64_t> gDeadline{0};  // steady-clock milliseconds; 0 when no run is timed
std::atomic<bool> gCancelled{false};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A program that runs on is cancelled, as the run monitor's Cancel does.
void Watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int64_t d = gDeadline.load();
    if (d != 0 && NowMs() > d) {
      gCancelled = true;
      kv::RunState.stopFlag = 1;
    }
  }
}

bool Setup() {
  char self[4096] = {};
  Check(readlink("/proc/self/exe", self, sizeof self - 1) > 0);
  const std::filesystem::path bin = std::filesystem::path(self).parent_path().parent_path() / "bin";
  char folder[] = "/tmp/fuzz_kv_run_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  gFolder = folder;
  std::atexit([] { std::filesystem::remove_all(gFolder); });
  for (const auto& e : std::filesystem::directory_iterator(bin)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name.rfind("Kv", 0) == 0) std::filesystem::copy_file(e.path(), gFolder + "/" + name);
  }
  std::filesystem::current_path(gFolder);
  kv::ClearStartGlobals();
  kv::ExecutablePath = gFolder + "/kv";
  kv::StartSystem();
  Check(!kv::InternalError.flag);
  kv::CompileHook = kv::CompileProgramFile;
  if (const char* seeds = std::getenv("SUITE_FUZZ_WRITE_SEEDS")) {
    std::filesystem::create_directories(seeds);
    int i = 0;
    for (const char* s : kSeeds) std::ofstream(std::string(seeds) + "/seed" + std::to_string(++i), std::ios::binary) << s;
  }
  std::thread(Watch).detach();
  return true;
}

// Paths of this run's folder read the same from any build.
std::string Plain(std::string text) {
  for (const std::string& f : {gFolder, kv::TextToUpper(gFolder)}) {
    for (size_t at; (at = text.find(f)) != std::string::npos;) text.replace(at, f.size(), "<dir>");
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  static const bool print = std::getenv("SUITE_FUZZ_PRINT") != nullptr;
  kv::ClearAllErrors();
  kv::ClearCompileError();
  std::filesystem::remove(gFolder + "/P.PCC");
  std::ofstream(gFolder + "/P.KVP", std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  kv::CompileProgramFile(gFolder + "/P.KVP");
  std::string outcome;
  if (kv::CompileError.flag) {
    outcome = "compile: " + kv::CompileError.text;
    kv::ClearCompileError();
  } else {
    static const std::vector<const char*> argTexts =
        print ? std::vector<const char*>{"", "3", "0", "'a'"} : std::vector<const char*>{"", "3"};
    for (const char* args : argTexts) {
      std::string result;
      int32_t kind = 0;
      kv::RunState.stopFlag = 0;
      gCancelled = false;
      gDeadline = NowMs() + kRunMs;
      kv::RunProgramFile(gFolder + "/P.PCC", args, result, kind);
      gDeadline = 0;
      const bool cancelled = gCancelled;
      kv::RunState.stopFlag = 0;
      Check(kv::CurrentFrame == nullptr && kv::RunTopProgram == nullptr && kv::ProgramRunning == 0);
      Check(kv::RunState.callDepth == 0);
      if (cancelled) outcome += "[cancelled]";
      else if (kv::CurrentError.flag) outcome += "[error: " + kv::CurrentError.text + "]";
      else outcome += "[" + std::to_string(kind) + ":" + result + "]";
      kv::ClearAllErrors();
    }
  }
  kv::ClearAllErrors();
  if (print) std::printf("%s\n", Plain(outcome).c_str());
  return 0;
}
