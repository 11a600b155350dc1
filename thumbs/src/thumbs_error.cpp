/*
 * Both functions branch on which of the variant's two alternatives is held; once the text function
 * has ruled out a decode failure, std::get can only find the container error.
 */
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

std::string thumbs_error_fmt(const ThumbsError& error) {
  if (const auto* decode = std::get_if<ThumbsError::Decode>(&error.value)) return "decode: " + decode->text;
  return container::container_error_fmt(std::get<container::ContainerError>(error.value));
}

std::optional<container::ContainerError::Kind> container_error_kind(const ThumbsError& error) {
  const auto* container = std::get_if<container::ContainerError>(&error.value);
  return container ? std::optional(container->kind) : std::nullopt;
}

}  // namespace palomerine::thumbs
