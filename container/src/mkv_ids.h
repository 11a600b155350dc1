// mkv_ids.h: the EBML element IDs the Matroska reader looks for, in one table.
// IDs are written with their length marker, as they stand in the file.
#pragma once

#include <cstdint>

namespace palomerine::container::mkv_id {

// The file and the Segment's top level.
inline constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
inline constexpr std::uint32_t kSegment = 0x18538067;
inline constexpr std::uint32_t kSeekHead = 0x114D9B74;
inline constexpr std::uint32_t kInfo = 0x1549A966;
inline constexpr std::uint32_t kTracks = 0x1654AE6B;
inline constexpr std::uint32_t kCluster = 0x1F43B675;
inline constexpr std::uint32_t kCues = 0x1C53BB6B;

// Inside SeekHead.
inline constexpr std::uint32_t kSeek = 0x4DBB;
inline constexpr std::uint32_t kSeekId = 0x53AB;
inline constexpr std::uint32_t kSeekPosition = 0x53AC;

// Inside Info.
inline constexpr std::uint32_t kTimestampScale = 0x2AD7B1;
inline constexpr std::uint32_t kDuration = 0x4489;

// Inside Tracks.
inline constexpr std::uint32_t kTrackEntry = 0xAE;
inline constexpr std::uint32_t kTrackNumber = 0xD7;
inline constexpr std::uint32_t kTrackType = 0x83;
inline constexpr std::uint32_t kCodecId = 0x86;
inline constexpr std::uint32_t kCodecPrivate = 0x63A2;
inline constexpr std::uint32_t kName = 0x536E;
inline constexpr std::uint32_t kLanguage = 0x22B59C;
inline constexpr std::uint32_t kLanguageBcp47 = 0x22B59D;
inline constexpr std::uint32_t kFlagEnabled = 0xB9;
inline constexpr std::uint32_t kFlagDefault = 0x88;
inline constexpr std::uint32_t kFlagForced = 0x55AA;
inline constexpr std::uint32_t kFlagHearingImpaired = 0x55AB;
inline constexpr std::uint32_t kFlagCommentary = 0x55AF;
inline constexpr std::uint32_t kContentEncodings = 0x6D80;
inline constexpr std::uint32_t kContentEncoding = 0x6240;
inline constexpr std::uint32_t kContentCompression = 0x5034;
inline constexpr std::uint32_t kContentCompAlgo = 0x4254;
inline constexpr std::uint32_t kContentCompSettings = 0x4255;
inline constexpr std::uint32_t kBlockAdditionMapping = 0x41E4;
inline constexpr std::uint32_t kBlockAddIdType = 0x41E7;
inline constexpr std::uint32_t kBlockAddIdExtraData = 0x41ED;

// Inside a TrackEntry's Video.
inline constexpr std::uint32_t kVideo = 0xE0;
inline constexpr std::uint32_t kPixelWidth = 0xB0;
inline constexpr std::uint32_t kPixelHeight = 0xBA;
inline constexpr std::uint32_t kDisplayWidth = 0x54B0;
inline constexpr std::uint32_t kDisplayHeight = 0x54BA;
inline constexpr std::uint32_t kColour = 0x55B0;
inline constexpr std::uint32_t kMatrixCoefficients = 0x55B1;
inline constexpr std::uint32_t kRange = 0x55B9;
inline constexpr std::uint32_t kTransferCharacteristics = 0x55BA;
inline constexpr std::uint32_t kPrimaries = 0x55BB;

// Inside Cues.
inline constexpr std::uint32_t kCuePoint = 0xBB;
inline constexpr std::uint32_t kCueTime = 0xB3;
inline constexpr std::uint32_t kCueTrackPositions = 0xB7;
inline constexpr std::uint32_t kCueTrack = 0xF7;
inline constexpr std::uint32_t kCueClusterPosition = 0xF1;
inline constexpr std::uint32_t kCueRelativePosition = 0xF0;
inline constexpr std::uint32_t kCueDuration = 0xB2;

// Inside a Cluster.
inline constexpr std::uint32_t kClusterTimestamp = 0xE7;
inline constexpr std::uint32_t kSimpleBlock = 0xA3;
inline constexpr std::uint32_t kBlockGroup = 0xA0;
inline constexpr std::uint32_t kBlock = 0xA1;

// BlockAddIDType values of a Dolby Vision configuration record: the
// four-character codes "dvcC" and "dvvC" read as big-endian numbers.
inline constexpr std::uint64_t kBlockAddTypeDvcc = 0x64766343;
inline constexpr std::uint64_t kBlockAddTypeDvvc = 0x64767643;

}  // namespace palomerine::container::mkv_id
