// container_error.cpp: the texts of ContainerError.
#include "container/src/container_error.h"

namespace palomerine::container {

std::string container_error_fmt(const ContainerError& error) {
  switch (error.kind) {
    case ContainerError::Kind::Http:
    case ContainerError::Kind::Proxy:
      return "http: " + error.detail;
    case ContainerError::Kind::BudgetSpent:
      return "read budget spent";
    case ContainerError::Kind::NoIndex:
      return "no index";
    case ContainerError::Kind::Unsupported:
      return "unsupported: " + error.detail;
    case ContainerError::Kind::Malformed:
      return "malformed " + error.detail;
  }
  return "malformed error";  // not reached: every kind is handled above
}

}  // namespace palomerine::container
