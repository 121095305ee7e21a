#include "run/overlap.h"

#include "host/files.h"

namespace quillmar {

namespace {

// An output of the run: the key that names it and the path as written.
struct Output {
  const char* what;
  const std::string* written;
};

// The bulletins and the page of `cfg`.
std::vector<Output> Bulletins(const Settings& cfg) {
  std::vector<Output> outputs = {{"ANSI=", &cfg.ANSI}, {"ASCII=", &cfg.ASCII}};
  if (!cfg.HTML.empty()) outputs.push_back({"HTML=", &cfg.HTML});
  if (!cfg.JSON.empty()) outputs.push_back({"JSON=", &cfg.JSON});
  return outputs;
}

}  // namespace

std::vector<std::string> OutputsAmongLogs(const Settings& cfg, const std::vector<LogName>& logs) {
  std::vector<std::string> lines;
  for (const Output& out : Bulletins(cfg)) {
    const FileIdentity id = IdentityOf(*out.written);
    if (!id.known) continue;
    for (const LogName& log : logs)
      if (IdentityOf(log.host) == id) {
        lines.push_back(std::string(out.what) + " names the same file as the log " + log.shown);
        break;
      }
  }
  return lines;
}

std::vector<std::string> OverlappingFiles(const Settings& cfg, const std::string& config,
                                          bool debug) {
  struct Named {
    std::string what;  // as the detail line names it
    FileIdentity id;
  };
  // The user file is the board's own: never written, whether /E reads it or not.
  std::vector<Named> seen = {
      {"QUILLMAR.CFG", IdentityOf(config)},
      {"LOG=", IdentityOf(cfg.LOG)},
      {"the user file " + cfg.DIR + "\\MWORK\\USERS.DAT",
       IdentityOf(cfg.DIR + "\\MWORK\\USERS.DAT")},
  };
  const std::string trace = "QUILLMAR.TMP";
  std::vector<Output> outputs;
  if (debug) outputs.push_back({"QUILLMAR.TMP (the /DEBUG trace)", &trace});
  for (const Output& out : Bulletins(cfg)) outputs.push_back(out);

  std::vector<std::string> lines;
  for (const Output& out : outputs) {
    const FileIdentity id = IdentityOf(*out.written);
    if (!id.known) continue;
    for (const Named& other : seen)
      if (other.id == id) {
        lines.push_back(std::string(out.what) + " names the same file as " + other.what);
        break;
      }
    seen.push_back({out.what, id});
  }
  return lines;
}

}  // namespace quillmar
