#pragma once
// Where an upload goes when no module names a URL of its own: the host's server (setAnalyticsServer),
// else the common strategy's URL, else the SDK's default upload URL. Any thread.
#include <optional>
#include <string>

std::string anaUploadURL(const std::optional<std::string>& moduleUrl = std::nullopt);
