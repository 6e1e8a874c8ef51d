// The WebKit engine: WPE WebKit with the fdo backend exporting frames in shared memory, so the
// application process needs no EGL. Every WebKit call stays on the main thread, whose run loop
// drives GLib's default context (glib_main_context_pump.cpp). Built as the web engine module: it
// reaches the program only through the WebEngineHost it is lent (web_engine_module.hpp).
#include <wpe/webkit.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/wpe.h>
#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/net/url_error.hpp"
#include "platform/web/backend/wpe_web_engine.hpp"
#include "platform/web/web_engine_module.hpp"

namespace platform::web_backend {
namespace {

void initializeBackendOnce(WebEngineHost& host) {
  static const bool initialized = [&host] {
    wpe_loader_init("libWPEBackend-fdo-1.0.so.1");
    if (!wpe_fdo_initialize_shm()) host.log(LogLevel::Error, "WebView", "the shared-memory frame backend did not start");
    return true;
  }();
  (void)initialized;
}

uint32_t nowMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Schemes the engine loads itself; anything else belongs to another application (or to us).
bool isLoadableScheme(WebEngineHost& host, const std::string& url) {
  const auto scheme = host.schemeOf(url);
  if (!scheme) return false;
  static const char* const kLoadable[] = {"http", "https", "file", "about", "data", "blob"};
  return std::any_of(std::begin(kLoadable), std::end(kLoadable), [&](const char* s) { return *scheme == s; });
}

WebNavigationType navigationType(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WebNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WebNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WebNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return WebNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WebNavigationType::FormResubmitted;
    default: return WebNavigationType::Other;
  }
}

// The engine's failures in the URL-loading codes callers test for.
Error loadError(WebEngineHost& host, const GError* error, const std::string& url) {
  int code = URLErrorUnknown;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED) code = URLErrorCancelled;
    if (error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) code = URLErrorUnsupportedURL;
    if (error->code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST) code = URLErrorFileDoesNotExist;
  } else if (error->domain == WEBKIT_POLICY_ERROR) {
    code = URLErrorCancelled;
  } else if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: code = URLErrorCannotConnectToHost; break;
      case G_IO_ERROR_TIMED_OUT: code = URLErrorTimedOut; break;
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_HOST_UNREACHABLE: code = URLErrorCannotFindHost; break;
      case G_IO_ERROR_NETWORK_UNREACHABLE: code = URLErrorNotConnectedToInternet; break;
      case G_IO_ERROR_CONNECTION_CLOSED: code = URLErrorNetworkConnectionLost; break;
      case G_IO_ERROR_CANCELLED: code = URLErrorCancelled; break;
      default: break;
    }
  } else if (error->domain == G_RESOLVER_ERROR) {
    code = URLErrorCannotFindHost;
  } else if (error->domain == G_TLS_ERROR) {
    code = URLErrorSecureConnectionFailed;
  }
  return host.urlError(code, error->message ? error->message : "", url);
}

class WpeWebEngine;

// The frame exporter's callback data; it outlives the engine until WebKit lets the backend go.
struct FrameSink {
  WpeWebEngine* engine = nullptr;
  wpe_view_backend_exportable_fdo* exportable = nullptr;
  double scale = 1;
};

class WpeWebEngine final : public WebEngine {
 public:
  WpeWebEngine(WebEngineHost& host, WebEngineClient& client) : host_(host), client_(client) {
    initializeBackendOnce(host);
    driveGLibFromMainRunLoop(host);
    static const wpe_view_backend_exportable_fdo_client exportClient = {nullptr, nullptr, &onShmBuffer, nullptr,
                                                                        nullptr};
    sink_ = new FrameSink{this};
    sink_->exportable = wpe_view_backend_exportable_fdo_create(&exportClient, sink_, width_, height_);
    backend_ = wpe_view_backend_exportable_fdo_get_view_backend(sink_->exportable);
    WebKitWebViewBackend* viewBackend = webkit_web_view_backend_new(
        backend_,
        [](gpointer data) {
          auto* sink = static_cast<FrameSink*>(data);
          wpe_view_backend_exportable_fdo_destroy(sink->exportable);
          delete sink;
        },
        sink_);
    // A context of its own, so the engine's processes end with the view.
    context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend, "web-context", context_, nullptr));
    wpe_view_backend_add_activity_state(backend_, wpe_view_activity_state_visible | wpe_view_activity_state_focused |
                                                      wpe_view_activity_state_in_window);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
  }

  ~WpeWebEngine() override {
    g_signal_handlers_disconnect_by_data(view_, this);
    sink_->engine = nullptr;
    alive_.reset();
    g_object_unref(view_);
    g_object_unref(context_);
  }

  void loadURL(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }
  void loadHTMLString(const std::string& html, const std::string& baseURL) override {
    webkit_web_view_load_html(view_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
  }
  void goBack() override { webkit_web_view_go_back(view_); }
  void goForward() override { webkit_web_view_go_forward(view_); }
  // A page that failed before showing anything is asked for again, not the one before it.
  void reload() override {
    if (failedURL_.empty()) {
      webkit_web_view_reload(view_);
    } else {
      webkit_web_view_load_uri(view_, failedURL_.c_str());
    }
  }
  void stopLoading() override { webkit_web_view_stop_loading(view_); }
  bool canGoBack() const override { return webkit_web_view_can_go_back(view_); }
  bool canGoForward() const override { return webkit_web_view_can_go_forward(view_); }
  bool isLoading() const override { return webkit_web_view_is_loading(view_); }
  std::string currentURL() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
  }

  void evaluateJavaScript(const std::string& script, std::function<void(Result<std::string>)> done) override {
    struct Pending {
      WebEngineHost& host;
      std::weak_ptr<bool> alive;
      std::function<void(Result<std::string>)> done;
    };
    auto* pending = new Pending{host_, alive_, std::move(done)};
    webkit_web_view_run_javascript(
        view_, script.c_str(), nullptr,
        [](GObject* object, GAsyncResult* asyncResult, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          GError* error = nullptr;
          WebKitJavascriptResult* js = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(object), asyncResult, &error);
          Result<std::string> result = Error{"WebKitJavascriptError", 0, "", Value()};
          if (js) {
            JSCValue* value = webkit_javascript_result_get_js_value(js);
            std::string text;
            if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
              char* chars = jsc_value_to_string(value);
              text = chars ? chars : "";
              g_free(chars);
            }
            result = std::move(text);
            webkit_javascript_result_unref(js);
          } else {
            result = Error{"WebKitJavascriptError", error ? error->code : 0, error ? error->message : "", Value()};
          }
          if (error) g_error_free(error);
          if (pending->alive.expired()) return;
          auto fn = std::move(pending->done);
          pending->host.perform([alive = pending->alive, fn = std::move(fn), result = std::move(result)]() mutable {
            if (!alive.expired()) fn(std::move(result));
          });
        },
        pending);
  }

  void setViewportSize(Size size, double scale) override {
    width_ = static_cast<uint32_t>(std::max(1.0, std::round(size.width)));
    height_ = static_cast<uint32_t>(std::max(1.0, std::round(size.height)));
    sink_->scale = scale;
    wpe_view_backend_dispatch_set_device_scale_factor(backend_, static_cast<float>(scale));
    wpe_view_backend_dispatch_set_size(backend_, width_, height_);
  }

  void setScalesPageToFit(bool scales) override { scalesPageToFit_ = scales; }

  void frameDisplayed() override {
    if (!frameOutstanding_) return;
    frameOutstanding_ = false;
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(sink_->exportable);
  }

  void sendPointer(const WebPointerEvent& event) override {
    wpe_input_pointer_event pointer{};
    pointer.time = nowMilliseconds();
    pointer.x = static_cast<int>(event.location.x);
    pointer.y = static_cast<int>(event.location.y);
    if (event.kind == WebPointerEvent::Kind::Motion) {
      pointer.type = wpe_input_pointer_event_type_motion;
    } else {
      const bool pressed = event.kind == WebPointerEvent::Kind::Press;
      pointer.type = wpe_input_pointer_event_type_button;
      pointer.button = 1;
      pointer.state = pressed ? 1 : 0;
      pointer.modifiers = pressed ? wpe_input_pointer_modifier_button1 : 0;
    }
    wpe_view_backend_dispatch_pointer_event(backend_, &pointer);
  }

  void sendScroll(Point location, Point delta) override {
    wpe_input_axis_2d_event axis{};
    axis.base.type = static_cast<wpe_input_axis_event_type>(wpe_input_axis_event_type_mask_2d |
                                                           wpe_input_axis_event_type_motion_smooth);
    axis.base.time = nowMilliseconds();
    axis.base.x = static_cast<int>(location.x);
    axis.base.y = static_cast<int>(location.y);
    // Wheel deltas point the other way: positive moves the content down.
    axis.x_axis = -delta.x;
    axis.y_axis = -delta.y;
    // The page scrolls what lies under the pointer.
    sendPointer({WebPointerEvent::Kind::Motion, location});
    wpe_view_backend_dispatch_axis_event(backend_, &axis.base);
  }

  void sendKey(uint32_t codePoint) override {
    uint32_t key = codePoint == kKeyBackspace ? WPE_KEY_BackSpace
                   : codePoint == kKeyReturn  ? WPE_KEY_Return
                                              : wpe_unicode_to_key_code(codePoint);
    for (bool pressed : {true, false}) {
      wpe_input_keyboard_event event{nowMilliseconds(), key, 0, pressed, 0};
      wpe_view_backend_dispatch_keyboard_event(backend_, &event);
    }
  }

 private:
  // Reports to the client on a later pass of the main loop, unless the engine is gone by then.
  void post(std::function<void()> fn) {
    host_.perform([alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
      if (!alive.expired()) fn();
    });
  }

  static void onShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* sink = static_cast<FrameSink*>(data);
    wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    const int width = wl_shm_buffer_get_width(shm);
    const int height = wl_shm_buffer_get_height(shm);
    const int stride = wl_shm_buffer_get_stride(shm);
    const bool opaque = wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888;
    Data rgba(static_cast<size_t>(width) * height * 4);
    wl_shm_buffer_begin_access(shm);
    const auto* pixels = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
    // Premultiplied B, G, R, A in memory (little-endian ARGB).
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = pixels + static_cast<size_t>(y) * stride;
      uint8_t* out = rgba.data() + static_cast<size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x, in += 4, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = opaque ? 255 : in[3];
      }
    }
    wl_shm_buffer_end_access(shm);
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(sink->exportable, buffer);
    WpeWebEngine* self = sink->engine;
    if (!self) return;
    self->frameOutstanding_ = true;
    auto frame = self->host_.imageFromRgba(width, height, ByteView(rgba.data(), rgba.size()), sink->scale);
    self->post([self, frame] { self->client_.engineDidProduceFrame(frame); });
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* self = static_cast<WpeWebEngine*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string url = uri ? uri : "";
    const WebNavigationType kind = navigationType(webkit_navigation_action_get_navigation_type(action));
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    // Decided on a later pass, so the client may do anything in its answer.
    std::shared_ptr<WebKitPolicyDecision> held(WEBKIT_POLICY_DECISION(g_object_ref(decision)), [](WebKitPolicyDecision* d) {
      g_object_unref(d);
    });
    WebEngineHost& host = self->host_;
    host.perform([&host, alive = std::weak_ptr<bool>(self->alive_), self, held, url, kind, newWindow] {
      if (alive.expired()) {
        webkit_policy_decision_ignore(held.get());
        return;
      }
      const bool allowed = self->client_.engineShouldStartLoad(url, kind);
      const bool loadable = isLoadableScheme(host, url);
      if (allowed && loadable && !newWindow) {
        webkit_policy_decision_use(held.get());
        return;
      }
      webkit_policy_decision_ignore(held.get());
      if (!allowed) return;
      if (loadable) {
        // A page's new window opens in this view.
        webkit_web_view_load_uri(self->view_, url.c_str());
      } else {
        host.openURL(url);
      }
    });
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WpeWebEngine*>(data);
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->failed_ = false;
        self->post([self] { self->client_.engineDidStartLoad(); });
        break;
      case WEBKIT_LOAD_FINISHED:
        // Also sent after a failure, which was reported already.
        if (self->failed_) break;
        if (self->scalesPageToFit_) self->fitPageToWidth();
        self->post([self] { self->client_.engineDidFinishLoad(); });
        break;
      case WEBKIT_LOAD_COMMITTED:
        self->failedURL_.clear();
        break;
      default:
        break;
    }
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
    auto* self = static_cast<WpeWebEngine*>(data);
    self->failed_ = true;
    const std::string url = failingUri ? failingUri : "";
    if (!url.empty() && url != "about:blank") self->failedURL_ = url;
    self->post([self, failure = loadError(self->host_, error, url)] { self->client_.engineDidFailLoad(failure); });
    return TRUE;  // no error page: the screen shows its own
  }

  // The page waits for a prompt's answer, so it is asked of the client here and now; other
  // dialogs are closed unseen (a hidden page has no one to show them to).
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<WpeWebEngine*>(data);
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return TRUE;
    const char* message = webkit_script_dialog_get_message(dialog);
    const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
    const auto answer = self->client_.engineRunPrompt(message ? message : "", defaultText ? defaultText : "");
    if (answer) webkit_script_dialog_prompt_set_text(dialog, answer->c_str());
    return TRUE;
  }

  void fitPageToWidth() {
    webkit_web_view_set_zoom_level(view_, 1.0);
    evaluateJavaScript("Math.max(document.documentElement.scrollWidth, document.body ? document.body.scrollWidth : 0)",
                       [this](Result<std::string> width) {
                         if (!width.ok()) return;
                         const double content = std::atof(width.value().c_str());
                         if (content > width_) webkit_web_view_set_zoom_level(view_, width_ / content);
                       });
  }

  WebEngineHost& host_;
  WebEngineClient& client_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  FrameSink* sink_ = nullptr;  // deleted with the backend, by WebKit
  wpe_view_backend* backend_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  uint32_t width_ = 320;
  uint32_t height_ = 480;
  bool frameOutstanding_ = false;
  bool failed_ = false;
  std::string failedURL_;  // the address of a load that failed before committing
  bool scalesPageToFit_ = false;
};

}  // namespace

}  // namespace platform::web_backend

// The module's entry (kWebEngineModuleEntry), the one symbol it exports.
extern "C" [[gnu::visibility("default")]] void vurnMakeWebEngine(platform::WebEngineHost& host,
                                                                 platform::WebEngineClient& client,
                                                                 std::unique_ptr<platform::WebEngine>& engine) {
  engine = std::make_unique<platform::web_backend::WpeWebEngine>(host, client);
}
