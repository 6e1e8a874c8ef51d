// The Secret Service backend: one secret per item, found by two attributes (the identifier and
// the access group) of our own schema, stored in the default collection.
#include <libsecret/secret.h>

#include <cstdlib>

#include "platform/security/secret_store.hpp"

namespace platform {
namespace {

// Keeps each secret in the desktop's Secret Service through blocking libsecret calls, keyed by the
// pair of identifier and access group. The factory at the end first asks the session bus whether
// the service has an owner, and creates a store only then. The store holds no state of its own;
// load, save and remove pass the same schema and attribute pair, and turn a GError into an Error
// through one helper.
constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
// Bounds only the NameHasOwner call, not the connection to the bus before it.
constexpr int kBusCallTimeoutMilliseconds = 3000;

const SecretSchema* itemSchema() {
  static const SecretSchema schema = {
      "org.vurnmap.KeychainItem",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"generic", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"accessGroup", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of the GError and frees it, so callers must not touch it afterwards. With a null
// error the code stays -1 and the description is just `what`.
Error errorFrom(GError* error, std::string_view what) {
  std::string description(what);
  int64_t code = -1;
  if (error) {
    description += ": ";
    description += error->message;
    code = error->code;
    g_error_free(error);
  }
  return Error{std::string(kSecretStoreErrorDomain), code, std::move(description), Value()};
}

class SecretServiceStore final : public SecretStore {
 public:
  Result<std::optional<Data>> load(const SecretItemName& name) override {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(itemSchema(), nullptr, &error, "generic",
                                                            name.identifier.c_str(), "accessGroup",
                                                            name.accessGroup.c_str(), nullptr);
    if (error) return errorFrom(error, "secret lookup failed");
    // Null without an error means no such item; a stored empty payload gives an engaged optional
    // holding empty Data instead.
    if (!value) return std::optional<Data>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // `bytes` points into `value`, so the payload is built before the unref.
    Data payload(reinterpret_cast<const uint8_t*>(bytes), reinterpret_cast<const uint8_t*>(bytes) + length);
    secret_value_unref(value);
    return std::optional<Data>(std::move(payload));
  }

  Status save(const SecretItemName& name, ByteView payload) override {
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(payload.data()),
                                          static_cast<gssize>(payload.size()), "application/octet-stream");
    GError* error = nullptr;
    const std::string label = "vurnmap " + name.identifier;
    const gboolean stored = secret_password_store_binary_sync(
        itemSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "generic",
        name.identifier.c_str(), "accessGroup", name.accessGroup.c_str(), nullptr);
    // Released before the result is checked, so success and failure both drop the reference.
    secret_value_unref(value);
    if (!stored || error) return errorFrom(error, "secret store failed");
    return {};
  }

  Status remove(const SecretItemName& name) override {
    GError* error = nullptr;
    secret_password_clear_sync(itemSchema(), nullptr, &error, "generic", name.identifier.c_str(),
                               "accessGroup", name.accessGroup.c_str(), nullptr);
    // The call's return value is ignored because it is also false when nothing matched; only a set
    // error counts as failure.
    if (error) return errorFrom(error, "secret removal failed");
    return {};
  }

  bool isPersistent() const override { return true; }
};

// True when a Secret Service owns its name on the session bus now. The name is not activated:
// a desktop without one must not stall the caller.
bool secretServiceAnswers() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without an address GLib would look for a session bus by other means, so an unset or empty
  // variable ends the check here.
  if (!address || !*address) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kSecretServiceName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      kBusCallTimeoutMilliseconds, nullptr, &error);
  // The reply is a separate object, so the connection can be released before it is read, on either
  // outcome.
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return false;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

std::shared_ptr<SecretStore> SecretStore::secretServiceIfAvailable() {
  if (!secretServiceAnswers()) return nullptr;
  return std::make_shared<SecretServiceStore>();
}

}  // namespace platform
