// vurnmap-service: the local stand-in for the map servers, on 127.0.0.1. Its first line of
// output is "listening on 127.0.0.1:PORT"; then one line per request. SIGINT and SIGTERM stop it.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/settings.hpp"
#include "platform/security/crypto_library.hpp"
#include "service/http_service.hpp"
#include "service/login/login_accounts.hpp"
#include "service/login/login_server.hpp"
#include "service/map_service.hpp"
#include "service/sms_inbox.hpp"
#include "service/net/port_holder.hpp"
#include "service/package_http_server.hpp"
#include "service/service_options.hpp"
#include "service/service_request.hpp"
#include "service/speech_listener.hpp"
#include "service/speech_service.hpp"
#include "voice/speech_settings.hpp"

// Startup runs in a fixed order: options, signal mask, map data, the HTTP port, the services that
// need that port in their addresses, the speech, package and login listeners, the settings file,
// and last the address line. Only then does the main thread serve HTTP, until the signal thread
// stops it. Bad options exit with 2; a step that must succeed and fails exits with 1.
int main(int argc, char** argv) {
  platform::keepCryptoLibraryForTheProcess();
  std::string error;
  const auto options = parseServiceOptions(std::vector<std::string>(argv + 1, argv + argc), VURN_SAMPLE_DATA_ROOT, error,
                                           VURN_OFFLINE_PACKAGES_ROOT);
  if (!options) {
    std::fprintf(stderr, "vurnmap-service: %s\nusage: vurnmap-service [--port N] [--speech-port N] [--data DIR] [--settings-env FILE]\n"
                 "       [--packages DIR] [--package-port N] [--drop-after N] [--ignore-range] [--wrong-content-range]\n"
                 "       [--feedback-dir DIR] [--crash-dir DIR] [--package-rate N] [--user-data DIR]\n"
                 "       [--login-port N] [--login-data DIR] [--stats-log FILE] [--print-stats FILE]\n"
                 "       [--analytics-strategy FILE] [--locshare-peer PHONE] [--locshare-peer-stop N]\n"
                 "       [--locshare-peer-start M]\n"
                 "       [--sms-inbox DIR] [--sms-code-seed N]\n",

                 error.c_str());
    return 2;
  }
  // Printing a statistics log is a run of its own: it ends here, before any data is loaded or port
  // bound, so it can be used while another service is running.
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
  // New threads inherit the mask of the thread that creates them, so this has to come before
  // anything that may start one. A signal that arrives during startup stays pending until sigwait
  // takes it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  auto service = MapService::load(options->dataRoot, error);
  if (!service) {
    std::fprintf(stderr, "vurnmap-service: %s\n", error.c_str());
    return 1;
  }
  if (!options->packagesRoot.empty()) {
    auto packages = OfflinePackageStore::load(options->packagesRoot, error);
    // A folder that was asked for must load or the service stops; only the build's default folder
    // may be missing. An empty root skips packages altogether, and then no package host is started
    // further down.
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
  // Shared by the servers below, which may log from threads of their own. The lock keeps a line
  // and its newline together, and the flush lets a reader on a pipe see each line at once.
  const auto logLine = [&](std::string_view line) {
    std::lock_guard lock(outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  HttpService http(*service, logLine);
  // Bound this early because with port 0 the real number is known only now, and the base addresses
  // below are built from it. Requests are not served until http.serve() near the end.
  const int port = http.bind(options->port);
  if (port < 0) {
    std::fprintf(stderr, "vurnmap-service: %s\n", http.bindError().c_str());
    return 1;
  }
  service->statistics().setBaseAddress("http://127.0.0.1:" + std::to_string(port) + "/");
  service->setBaseAddress("http://127.0.0.1:" + std::to_string(port) + "/");
  // Group buying may be absent, so it is checked first; the other services here are used without a
  // check.
  if (service->groupBuy()) service->groupBuy()->setBaseAddress("http://127.0.0.1:" + std::to_string(port) + "/");
  if (!options->analyticsStrategyFile.empty()) service->setAnalyticsStrategyFile(options->analyticsStrategyFile);
  if (!options->statisticsVersionsFile.empty()) service->statistics().setVersionsFile(options->statisticsVersionsFile);
  // From here on an option left empty falls back to the path fixed at build time.
  service->statistics().setLogPath(options->statisticsLog.empty() ? VURN_STATISTICS_LOG : options->statisticsLog);
  service->setFeedbackFolder(options->feedbackFolder.empty() ? VURN_FEEDBACK_FOLDER : options->feedbackFolder);
  service->setCrashFolder(options->crashFolder.empty() ? VURN_CRASH_FOLDER : options->crashFolder);
  // Kept in a variable because the folder is named again on the error stream once startup is done.
  const std::filesystem::path smsFolder = options->smsInboxFolder.empty() ? VURN_SMS_INBOX_FOLDER : options->smsInboxFolder;
  service->taxi().setSmsInbox(std::make_shared<SmsInbox>(smsFolder), options->smsCodeSeed);
  service->taxi().setEventLog(logLine);
  service->setMapUser(std::make_unique<MapUserService>(options->mapUserFolder.empty() ? VURN_MAP_USER_FOLDER
                                                                                      : options->mapUserFolder));
  service->mapUser()->setBaseAddress("http://127.0.0.1:" + std::to_string(port) + "/");
  // Without a phone number no peer is set, and the stop and start options for it have no effect.
  if (!options->locationSharePeerPhone.empty()) {
    LocationShareService::Peer peer;
    peer.phone = options->locationSharePeerPhone;
    peer.stopAfterSeconds = options->locationSharePeerStopSeconds;
    peer.startMeters = options->locationSharePeerStartMeters;
    service->locationShare().setPeer(peer);
  }
  service->setOpenPlatform(
      std::make_unique<OpenPlatformService>(VURN_OPENPLATFORM_UPDATES, "http://127.0.0.1:" + std::to_string(port) + "/"));
  // The open API signs the login server's accounts in for applications; the open platform's sign-in
  // pages check passwords against the same accounts, and their tokens call the API too.
  {
    auto accounts = loginservice::LoginAccounts::load(options->loginDataRoot.empty() ? options->dataRoot
                                                                                    : options->loginDataRoot);
    // When the accounts cannot be read, an empty list stands in: the service still starts, but
    // sign-ins find no account. The blocks below do the same.
    auto openApi = std::make_unique<OpenApiService>(accounts.ok() ? accounts.value() : loginservice::LoginAccounts(),
                                                    "127.0.0.1:" + std::to_string(port));
    // Taken before the move, which leaves openApi null. The service owns the object from then on,
    // and the grant listener below keeps using this pointer, so the open API must not be replaced
    // while that listener can run.
    OpenApiService* api = openApi.get();
    service->setOpenApi(std::move(openApi));
    const std::string loginData = options->loginDataRoot.empty() ? options->dataRoot : options->loginDataRoot;
    auto loaded = loginservice::LoginAccounts::load(loginData);
    // One constant list, shared by every copy of the password check, so it can be read without a
    // lock. It is the list as loaded at startup: an account added to the file later is not seen
    // until a restart.
    auto checked = std::make_shared<const loginservice::LoginAccounts>(loaded.ok() ? loaded.value() : loginservice::LoginAccounts());
    auto oauth = std::make_unique<OpenPlatformOAuthService>(
        [checked](const std::string& account, const std::string& password) -> std::optional<uint32_t> {
          // The name is tried before the uin, so an account whose name is "10001" wins over the
          // one with uin 10001. The limits given to parseDecimal keep the cast to 32 bits exact.
          const loginservice::LoginAccount* found = checked->byName(account);
          if (!found) {
            if (auto uin = parseDecimal(account, 1, UINT32_MAX)) found = checked->byUin(static_cast<uint32_t>(*uin));
          }
          // Unknown, locked and wrong password all give the same empty answer, so the caller
          // cannot tell them apart.
          if (!found || found->locked) return std::nullopt;
          // The key is derived with the uin of the account found, not with the text typed, so
          // signing in by name or by uin checks against the same stored key.
          if (loginservice::LoginAccounts::passwordKeyFor(found->uin, password) != found->passwordKey) return std::nullopt;
          return found->uin;
        });
    // The listener receives appId before openId, while the record for adopt takes openId first.
    // Both are strings, so swapping them would still compile.
    oauth->setGrantListener([api](const std::string& token, const std::string& appId, const std::string& openId, uint32_t uin,
                                  int64_t expiresAt) { api->accounts().adopt({token, openId, appId, uin, expiresAt}); });
    service->setOpenPlatformOAuth(std::move(oauth));
  }
  {
    // The messaging platform signs the login server's accounts in for the application registered
    // under the app's own settings.
    auto loaded = loginservice::LoginAccounts::load(options->loginDataRoot.empty() ? options->dataRoot
                                                                                  : options->loginDataRoot);
    auto accounts = std::make_shared<const loginservice::LoginAccounts>(loaded.ok() ? loaded.value() : loginservice::LoginAccounts());
    auto& settings = platform::Settings::shared();
    service->setPeloryPlatform(std::make_unique<PeloryPlatformService>(accounts, settings.string("DunamiAppId"),
                                                                       settings.string("DunamiAppSecret")));
    service->peloryPlatform()->setBaseAddress("http://127.0.0.1:" + std::to_string(port) + "/");
    // A plain pointer into an object the service owns; the verifier below holds it, so the
    // platform has to outlive that verifier's use.
    PeloryPlatformService* platform = service->peloryPlatform();
    service->mapUser()->setPeloryVerifier([platform](const std::string& token, const std::string& openId,
                                                     const std::string& appId,
                                                     int64_t unixSeconds) -> std::optional<MapUserService::TicketHolder> {
      const auto holder = platform->verify(token, openId, appId, unixSeconds);
      if (!holder) return std::nullopt;
      // The last field is the employee mark: a sign-in by this route never carries it, while the
      // login server's tickets further down pass on the account's own.
      return MapUserService::TicketHolder{holder->uin, holder->nick, false};
    });
  }
  {
    // The microblog's gateways sign the login server's accounts in by their password's MD5; an
    // account marked "microBlogVerify" answers a verify picture first.
    const std::string loginData = options->loginDataRoot.empty() ? options->dataRoot : options->loginDataRoot;
    auto loaded = loginservice::LoginAccounts::load(loginData);
    auto accounts = std::make_shared<const loginservice::LoginAccounts>(loaded.ok() ? loaded.value() : loginservice::LoginAccounts());
    // The gateway gets its account check as a function that answers with one of four outcomes, and
    // the function shares ownership of the account list.
    service->setMicroBlog(std::make_unique<MicroBlogGateway>(
        platform::Settings::shared().string("MicroBlogLicence"), platform::Settings::shared().string("MicroBlogSealingKey"),
        [accounts](uint32_t uin, const std::string& pwdMd5) {
          const loginservice::LoginAccount* found = accounts->byUin(uin);
          // A locked account is reported just like one that does not exist.
          if (!found || found->locked) return MicroBlogGateway::Account::Unknown;
          // The client sends the password's MD5 rather than the password; the key derived from it
          // is compared with the same stored key the other sign-ins use.
          if (loginservice::LoginAccounts::passwordKeyForMd5(uin, pwdMd5) != found->passwordKey) {
            return MicroBlogGateway::Account::WrongPassword;
          }
          // Reached only with the right password, so a wrong one is refused before any picture is
          // asked for.
          return found->microBlogVerify ? MicroBlogGateway::Account::AsksVerifyCode
                                        : MicroBlogGateway::Account::SignedIn;
        }));
  }
  // Speech has its own folder under the data root and its own port. Unlike missing login accounts,
  // a speech port that cannot be bound ends the program.
  SpeechService speech(std::filesystem::path(options->dataRoot) / "speech", speechCipherKey(), speechClientSecret());
  SpeechListener speechListener(speech, logLine);
  const int speechPort = speechListener.bind(options->speechPort);
  if (speechPort < 0) {
    std::fprintf(stderr, "vurnmap-service: speech: %s\n", speechListener.bindError().c_str());
    return 1;
  }
  speechListener.start();
  std::unique_ptr<PackageHttpServer> packageHost;
  // Stays -1 when there are no packages, and is passed on like that to the settings text below.
  int packagePort = -1;
  if (service->packages()) {
    packageHost = std::make_unique<PackageHttpServer>(*service->packages(), options->packageFaults, logLine);
    // Without a port of its own, the package host takes any free port when the service does.
    const int wanted = options->packagePort >= 0 ? options->packagePort
                                                 : (options->port == 0 ? 0 : ServiceOptions::kDefaultPackagePort);
    packagePort = packageHost->bind(wanted);
    // The package host is optional, but once there are packages to serve, failing to get its port
    // is an error.
    if (packagePort < 0) {
      std::fprintf(stderr, "vurnmap-service: %s\n", packageHost->bindError().c_str());
      return 1;
    }
    packageHost->start();
  }
  // The login server: accounts from the data folder (none when it has no accounts file).
  std::unique_ptr<loginservice::LoginServer> login;
  // No value means no login server at all, which differs from 0, a request for any free port.
  if (options->loginPort) {
    const std::string loginData = options->loginDataRoot.empty() ? options->dataRoot : options->loginDataRoot;
    auto accounts = loginservice::LoginAccounts::load(loginData);
    // Only a warning: the login server starts with an empty list and knows no account.
    if (!accounts.ok()) {
      std::fprintf(stderr, "vurnmap-service: no login accounts: %s\n", accounts.error().description.c_str());
    }
    auto handler = std::make_shared<loginservice::LoginRequestHandler>(accounts.ok() ? accounts.value()
                                                                                 : loginservice::LoginAccounts());
    // The map user server opens its sessions with the service tickets this server hands out.
    service->mapUser()->setTicketVerifier([handler](const std::vector<uint8_t>& st, uint32_t appid)
                                              -> std::optional<MapUserService::TicketHolder> {
      const auto holder = handler->serviceTicketHolder(st, appid);
      if (!holder) return std::nullopt;
      // The two TicketHolder types are separate, one for each service, so the fields are copied
      // over one by one.
      return MapUserService::TicketHolder{holder->uin, holder->nick, holder->employee};
    });
    login = std::make_unique<loginservice::LoginServer>(handler);
    if (const auto started = login->start(static_cast<uint16_t>(*options->loginPort)); !started.ok()) {
      std::fprintf(stderr, "vurnmap-service: logins: %s\n", started.error().description.c_str());
      return 1;
    }
  }
  if (!options->settingsEnvironmentFile.empty()) {
    // Written only now because it needs the ports really bound, and before the address line is
    // printed, so a script that waits for that line finds the file complete. The atomic write
    // keeps readers from seeing half of it.
    std::string lines = serverSettingsEnvironment(port, packagePort) + speechSettingsEnvironment(speechPort);
    if (login) lines += loginSettingsEnvironment(login->port());
    const auto written = platform::writeFileAtomically(options->settingsEnvironmentFile, std::string_view(lines));
    if (!written) {
      std::fprintf(stderr, "vurnmap-service: cannot write %s\n", options->settingsEnvironmentFile.c_str());
      return 1;
    }
  }
  // On the error stream: the standard output's lines are the address, then the requests.
  std::fprintf(stderr, "vurnmap-service: text messages to phones go to %s\n", smsFolder.c_str());
  {
    // Takes the lock of logLine, since listeners started above may already be logging. The login
    // line appears only when that server runs.
    std::lock_guard lock(outputMutex);
    std::printf("listening on 127.0.0.1:%d\n", port);
    if (login) std::printf("logins on 127.0.0.1:%u\n", login->port());
    std::fflush(stdout);
  }
  // Waits for one of the signals blocked at startup. As an ordinary thread rather than a signal
  // handler, it is free to call http.stop(), which makes serve() below return.
  std::thread signals([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    http.stop();
  });
  const bool served = http.serve();
  // Served to the end only when a signal stopped it; wake the signal thread otherwise.
  if (!served) kill(getpid(), SIGTERM);
  // If serving failed, the SIGTERM just sent is blocked in the threads, so it does not end the
  // process but wakes sigwait. Without it this join would wait for a signal that may never come;
  // without the join, destroying the running thread object would terminate the program.
  signals.join();
  // Either may be missing, when there are no packages or no login port. Both are stopped while the
  // service and handler they use still exist.
  if (packageHost) packageHost->stop();
  if (login) login->stop();
  // A stop by signal counts as success; 1 means that serving ended by itself.
  return served ? 0 : 1;
}
