// torvadex-host: the native messaging host of the browser extension. One process per page
// connection: it answers the page's puts, gets and method calls on one object, for pages whose
// origin the deployer's policy allows. Started by a browser it prints nothing but its framed
// answers.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/binary_stdio.h"
#include "host/connection.h"
#include "host/host_options.h"
#include "serial/port_busy.h"
#include "host/policy_source.h"
#include "host/session.h"
#include "serial/serial_device.h"

int main(int argc, char** argv) {
  using namespace torvadex::host;
  UseBinaryStandardStreams();
  UnbufferedStandardStreams streams;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const HostOptions options = ParseHostOptions(args);
  if (options.action != HostOptions::Action::kServe) {
    streams.Out() << (options.action == HostOptions::Action::kHelp ? HostHelpText() : HostVersionText());
    return EXIT_SUCCESS;
  }

  Session session(LoadPolicy(options.policyFile), [] { return torvadex::MakeSystemSerialDevice(); },
                  torvadex::PortHeldElsewhere);
  Connection connection(streams.In(), streams.Out(), session);
  if (connection.Run() == ConnectionEnd::kClosedInAMethod) {
    // The page is gone but its method still waits on the device: ending the process closes the
    // port now rather than after the method's time-outs. Every answer is written unbuffered.
    std::_Exit(EXIT_SUCCESS);
  }
  return EXIT_SUCCESS;
}
