// vurnmap-service: the local stand-in for the map servers, on 127.0.0.1. Its first line of
// output is "listening on 127.0.0.1:PORT"; then one line per request. SIGINT and SIGTERM stop it.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/foundation/file_io.hpp"
#include "service/http_service.hpp"
#include "service/login/login_server.hpp"
#include "service/map_service.hpp"
#include "service/net/port_holder.hpp"
#include "service/package_http_server.hpp"
#include "service/service_options.hpp"
#include "service/speech_listener.hpp"
#include "service/speech_service.hpp"
#include "voice/speech_settings.hpp"

int main(int argc, char** argv) {
  std::string error;
  const auto options = parseServiceOptions(std::vector<std::string>(argv + 1, argv + argc), VURN_SAMPLE_DATA_ROOT, error,
                                           VURN_OFFLINE_PACKAGES_ROOT);
  if (!options) {
    std::fprintf(stderr, "vurnmap-service: %s\nusage: vurnmap-service [--port N] [--speech-port N] [--data DIR] [--settings-env FILE]\n"
                 "       [--packages DIR] [--package-port N] [--drop-after N] [--ignore-range] [--wrong-content-range]\n"
                 "       [--login-port N] [--login-data DIR] [--stats-log FILE] [--print-stats FILE]\n",
                 error.c_str());
    return 2;
  }
  if (!options->printStatisticsLog.empty()) {
    const auto log = platform::readFile(options->printStatisticsLog);
    if (!log) {
      std::fprintf(stderr, "vurnmap-service: cannot read %s\n", options->printStatisticsLog.c_str());
      return 1;
    }
    const std::string listing = printStatisticsLog(std::string(log->begin(), log->end()));
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return 0;
  }
  // The signals are taken by one thread of our own, so the server's threads never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto service = MapService::load(options->dataRoot, error);
  if (!service) {
    std::fprintf(stderr, "vurnmap-service: %s\n", error.c_str());
    return 1;
  }
  if (!options->packagesRoot.empty()) {
    auto packages = OfflinePackageStore::load(options->packagesRoot, error);
    if (packages) {
      service->setPackages(std::move(packages));
    } else if (options->packagesRoot != VURN_OFFLINE_PACKAGES_ROOT) {
      std::fprintf(stderr, "vurnmap-service: %s\n", error.c_str());
      return 1;
    } else {
      // The build's own packages are missing: everything but packages is still served.
      std::fprintf(stderr, "vurnmap-service: no offline packages: %s\n", error.c_str());
    }
  }
  std::mutex outputMutex;
  const auto logLine = [&](std::string_view line) {
    std::lock_guard lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  HttpService http(*service, logLine);
  const int port = http.bind(options->port);
  if (port < 0) {
    std::fprintf(stderr, "vurnmap-service: %s\n", http.bindError().c_str());
    return 1;
  }
  service->statistics().setBaseAddress("http://127.0.0.1:" + std::to_string(port) + "/");
  service->statistics().setLogPath(options->statisticsLog.empty() ? VURN_STATISTICS_LOG : options->statisticsLog);
  SpeechService speech(std::filesystem::path(options->dataRoot) / "speech", speechCipherKey(), speechClientSecret());
  SpeechListener speechListener(speech, logLine);
  const int speechPort = speechListener.bind(options->speechPort);
  if (speechPort < 0) {
    std::fprintf(stderr, "vurnmap-service: speech: %s\n", servicenet::bindFailure(options->speechPort, errno).c_str());
    return 1;
  }
  speechListener.start();
  std::unique_ptr<PackageHttpServer> packageHost;
  int packagePort = -1;
  if (service->packages()) {
    packageHost = std::make_unique<PackageHttpServer>(*service->packages(), options->packageFaults, logLine);
    // Without a port of its own, the package host takes any free port when the service does.
    const int wanted = options->packagePort >= 0 ? options->packagePort
                                                 : (options->port == 0 ? 0 : ServiceOptions::kDefaultPackagePort);
    packagePort = packageHost->bind(wanted);
    if (packagePort < 0) {
      std::fprintf(stderr, "vurnmap-service: %s\n", packageHost->bindError().c_str());
      return 1;
    }
    packageHost->start();
  }
  // The login server: accounts from the data folder (none when it has no accounts file).
  std::unique_ptr<loginservice::LoginServer> login;
  if (options->loginPort) {
    const std::string loginData = options->loginDataRoot.empty() ? options->dataRoot : options->loginDataRoot;
    auto accounts = loginservice::LoginAccounts::load(loginData);
    if (!accounts.ok()) {
      std::fprintf(stderr, "vurnmap-service: no login accounts: %s\n", accounts.error().description.c_str());
    }
    login = std::make_unique<loginservice::LoginServer>(std::make_shared<loginservice::LoginRequestHandler>(
        accounts.ok() ? accounts.value() : loginservice::LoginAccounts()));
    if (const auto started = login->start(static_cast<uint16_t>(*options->loginPort)); !started.ok()) {
      std::fprintf(stderr, "vurnmap-service: logins: %s\n", started.error().description.c_str());
      return 1;
    }
  }
  if (!options->settingsEnvironmentFile.empty()) {
    std::string lines = serverSettingsEnvironment(port, packagePort) + speechSettingsEnvironment(speechPort);
    if (login) lines += loginSettingsEnvironment(login->port());
    const auto written = platform::writeFileAtomically(options->settingsEnvironmentFile, std::string_view(lines));
    if (!written) {
      std::fprintf(stderr, "vurnmap-service: cannot write %s\n", options->settingsEnvironmentFile.c_str());
      return 1;
    }
  }
  {
    std::lock_guard lock(outputMutex);
    std::printf("listening on 127.0.0.1:%d\n", port);
    if (login) std::printf("logins on 127.0.0.1:%u\n", login->port());
    std::fflush(stdout);
  }
  std::thread signals([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    http.stop();
  });
  const bool served = http.serve();
  // Served to the end only when a signal stopped it; wake the signal thread otherwise.
  if (!served) kill(getpid(), SIGTERM);
  signals.join();
  if (packageHost) packageHost->stop();
  if (login) login->stop();
  return served ? 0 : 1;
}
