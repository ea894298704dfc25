// SPDX-License-Identifier: MIT
// The run: the sources, the server, and the watch for change that feeds
// the event streams, on this thread until a stop is asked for.
#include "daycat/serve/serve.h"

#include <random>

#include "daycat/change_watcher.h"
#include "daycat/pipeline.h"
#include "daycat/serve/body_pipe.h"
#include "daycat/serve/day_data.h"
#include "daycat/serve/event_hub.h"
#include "daycat/serve/routes.h"
#include "daycat/serve/server.h"
#include "daycat/system.h"
#include "reader/input.h"
#include "reader/shown_name.h"

namespace daycat {

namespace {

// Threads that answer requests; each reads with the threads it is given.
constexpr std::size_t kServingThreads = 4;

std::string NewToken() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += kHex[random() % 16];
  return token;
}

// `text` as a query's value carries it: a given token may hold '+', '&',
// '%' or anything else that a request's query would read otherwise.
std::string QueryValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string value;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      value += c;
    } else {
      value += '%';
      value += kHex[byte >> 4];
      value += kHex[byte & 15];
    }
  }
  return value;
}

void Say(Output& err, const std::string& line) {
  const std::string text = "daycat: " + line + "\n";
  err.buffer().append(text.data(), text.data() + text.size());
  err.Flush();
}

}  // namespace

bool ParseListen(const std::string& text, ServeOptions& options,
                 std::string& error) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    error = "'" + text + "' is not ADDR:PORT";
    return false;
  }
  std::string address = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  if (address.empty()) address = "127.0.0.1";
  unsigned long value = 0;
  bool digits = !port.empty() && port.size() <= 5;
  for (const char c : port) {
    if (c < '0' || c > '9') digits = false;
  }
  if (digits) value = std::stoul(port);
  if (!digits || value > 65535) {
    error = "'" + port + "' is not a port (0 to 65535)";
    return false;
  }
  options.address = address;
  options.port = static_cast<std::uint16_t>(value);
  options.port_given = true;
  return true;
}

int RunServe(const ServeOptions& options, Output& out, Output& err) {
  std::vector<std::string> inputs = options.inputs;
  if (inputs.empty()) inputs.push_back(".");
  DayData data(inputs, options.threads);
  Routes routes(data, options.version);
  EventHub hub;
  HttpServer server(routes, hub);
  std::string error;
  if (!server.Listen(options.address, options.port, !options.port_given,
                     error)) {
    Say(err, error);
    return kTrouble;
  }
  Guard guard;
  const bool v6 = options.address.find(':') != std::string::npos;
  guard.listen_host = v6 ? "[" + options.address + "]" : options.address;
  guard.port = server.port();
  // Beyond this machine, only who has the token may read the files.
  if (options.token) {
    guard.token = *options.token;
  } else if (!IsLoopback(options.address)) {
    guard.token = NewToken();
  }
  server.SetGuard(guard);

  CatchStopSignals();
  KeepOnBrokenPipes();
  // Changes: told by the folder's watcher where there is one folder,
  // looked for every little while otherwise. Both are set up before the URL
  // is printed, so that every change after it is pushed.
  ChangeWatcher watcher;
  if (inputs.size() == 1 && day::IsDirectory(inputs[0])) {
    watcher.Watch(ResolvedPath(inputs[0]));
  } else {
    watcher.PollOnly();
  }
  // Day files that are links are written where they lead.
  const auto watch_links = [&watcher](const Snapshot& files) {
    for (const auto& file : files.files) watcher.WatchWhereItLies(file.first);
  };
  Snapshot seen = data.Take();
  watch_links(seen);
  server.Start(kServingThreads);
  std::string url =
      "http://" + guard.listen_host + ":" + std::to_string(guard.port) + "/";
  if (!guard.token.empty()) url += "?token=" + QueryValue(guard.token);
  url += "\n";
  out.buffer().append(url.data(), url.data() + url.size());
  out.Flush();

  while (watcher.Wait()) {
    Snapshot now = data.Take();
    watch_links(now);
    const std::string change = data.ChangeJson(seen, now);
    if (!change.empty()) hub.Change(change);
    seen = std::move(now);
  }
  server.Stop();
  return kClean;
}

}  // namespace daycat
