#pragma once
// Where an upload goes when no module names a URL of its own: the common strategy's URL, else the
// SDK's default upload URL (the host's server of setAnalyticsServer takes only the common strategy
// query). Any thread.
#include <optional>
#include <string>

std::string anaUploadURL(const std::optional<std::string>& moduleUrl = std::nullopt);
