/*
 * Runs a program or a function in a forked child and collects its exit code, signal and output.
 * The child sends its two outputs to files in a temporary folder, and the parent reads them once
 * the child has ended, so no pipe can fill up and block it. ChildExec is a ChildProcess waited for
 * at once, while ChildFork runs the body without an exec.
 */
#include "support/child-run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/temp-dir.h"

namespace {

// The child's side: its folder, its environment and its two outputs.
void ChildPrepare(const std::string& cwd, const ChildEnv& env, const std::string& out, const std::string& err) {
  if (chdir(cwd.c_str()) != 0) _exit(126);
  // Unsetting comes first, so a name in both lists ends up set.
  for (const std::string& name : env.unset) unsetenv(name.c_str());
  for (const auto& [name, value] : env.set) setenv(name.c_str(), value.c_str(), 1);
  const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
  close(o);
  close(e);
  const int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, 0);
}

ChildResult Wait(pid_t pid, int timeoutSeconds, const std::string& out, const std::string& err) {
  ChildResult result;
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pid_t done = 0;
  // waitpid gives 0 while the child runs. An error gives -1, which ends the loop and leaves the
  // result at exit code -1 and signal 0.
  while ((done = waitpid(pid, &status, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so that no zombie stays and its output files are final before they
      // are read.
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!result.timedOut && done == pid) {
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  result.out = FileReadAll(out);
  result.err = FileReadAll(err);
  return result;
}

}  // namespace

ChildResult ChildExec(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const ChildEnv& env, int timeoutSeconds) {
  ChildProcess child(program, args, cwd, env);
  return child.Wait(timeoutSeconds);
}

ChildResult ChildFork(const std::function<int()>& body, const std::string& cwd, const ChildEnv& env,
                      int timeoutSeconds) {
  TempDir outputs;
  const std::string out = outputs / "stdout", err = outputs / "stderr";
  // Text still buffered at the fork would be copied into the child and written a second time by
  // its own flush.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return ChildResult{};
  if (pid == 0) {
    ChildPrepare(cwd, env, out, err);
    const int code = body();
    // _exit does not flush stdio, so the body's buffered output would be lost without this.
    std::fflush(nullptr);
    _exit(code);
  }
  return Wait(pid, timeoutSeconds, out, err);
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                           const ChildEnv& env) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    ChildPrepare(cwd, env, outputs_ / "stdout", outputs_ / "stderr");
    std::vector<char*> raw;
    // The pointers lead into argv's strings, which must stay unchanged until execv.
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(program.c_str(), raw.data());
    // Reached only when execv fails; 127 is the shell's code for a command that was not found.
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::Running() {
  if (pid_ <= 0 || waited_) return false;
  siginfo_t info{};
  // Looks without reaping, so Wait still gets the exit code.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

ChildResult ChildProcess::Wait(int timeoutSeconds) {
  if (pid_ <= 0 || waited_) return ChildResult{};
  // Set before waiting, as the pid may be reused once reaped and the destructor must not signal it
  // then.
  waited_ = true;
  return ::Wait(pid_, timeoutSeconds, outputs_ / "stdout", outputs_ / "stderr");
}

std::string ChildDescribe(const ChildResult& r) {
  return "exit " + std::to_string(r.exitCode) + (r.signal ? ", signal " + std::to_string(r.signal) : "") +
         (r.timedOut ? ", killed at the time limit" : "") + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}
