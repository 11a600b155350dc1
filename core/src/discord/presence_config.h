// presence_config.h: the addresses and ids the chat-client presence shows.
// Only the path shapes built on them are fixed; the values are ours to set.
#pragma once

namespace palomerine::core::discord {

// The application's id at the chat service, sent in the handshake.
inline constexpr const char* kPresenceClientId = "1358467280194830426";
// The application's picture on the chat service's asset server.
inline constexpr const char* kPresenceImageUrl = "https://cdn.discordapp.com/app-icons/1358467280194830426/icon.png";
inline constexpr const char* kPresenceProjectUrl = "https://palomerine.app";
// The film database's site: "/title/" + id + "/" is a title's page.
inline constexpr const char* kFilmDatabaseUrl = "https://www.imdb.com";
// The poster service: "/poster/medium/" + id + "/img" is a title's poster.
inline constexpr const char* kPosterServiceUrl = "https://images.metahub.space";

// Flatpak ids of chat clients whose socket the search visits, the official
// client's first.
inline constexpr const char* kPresenceFlatpakIds[] = {
    "com.discordapp.Discord",
    "com.discordapp.DiscordCanary",
    "dev.vencord.Vesktop",
    "io.github.spacingbat3.webcord",
};

}  // namespace palomerine::core::discord
