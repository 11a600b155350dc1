// secret_addresses.h: addresses holding each kind of secret the log masks (a
// user name and password, an IPTV account, a token in the path, a secret
// query value), for tests that cut texts holding them at every place. Each
// secret begins with "Q" and no other byte of the addresses is a "Q", so any
// part of a secret that a text lets through shows as a "Q".
#pragma once

#include <string>
#include <vector>

namespace palomerine::rig {

inline const std::vector<std::string>& secret_addresses() {
  static const std::vector<std::string> addresses = {
      "https://Qalice:Qpassword@video.example/film.mkv",
      "http://tv.example/live/Qaccount/Qpassword/1.ts",
      "https://cdn.example/v/Qabcdefghijklmnopqrstuvwxyz0123456789ABC/film.mkv",
      "https://video.example/film.mkv?token=Qsecretvalue&x=1",
  };
  return addresses;
}

inline bool shows_a_secret(const std::string& text) { return text.find('Q') != std::string::npos; }

}  // namespace palomerine::rig
