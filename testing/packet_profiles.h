// Packet profiles for the writer's tests: the settings of a board's capture (trailing blank
// body lines dropped, the board's own conference numbers) and of a door's (conferences by
// position, names kept to 21 characters), with the statuses both packers give the packet
// files' failures. The packers hand in their own.
#pragma once

#include "common/exit_status.h"
#include "packet/packet_writer.h"

namespace kit_testing {

enum class PacketTestStatus { kMessagesFile = 6, kIndexFile = 7, kControlFile = 8 };

}  // namespace kit_testing

template <>
inline constexpr bool kIsStatusEnum<kit_testing::PacketTestStatus> = true;

namespace kit_testing {

inline constexpr char kTestProducer[] = "Mail packet produced by a test";
inline constexpr PacketStatuses kTestStatuses = {.messages = PacketTestStatus::kMessagesFile,
                                                 .index = PacketTestStatus::kIndexFile,
                                                 .control = PacketTestStatus::kControlFile};
inline constexpr PacketProfile kBoardProfile = {.producer = kTestProducer,
                                                .numberByPosition = false,
                                                .trimTrailingBodyLines = true,
                                                .conferenceNameWidth = 0,
                                                .statuses = kTestStatuses};
inline constexpr PacketProfile kDoorProfile = {.producer = kTestProducer,
                                               .numberByPosition = true,
                                               .trimTrailingBodyLines = false,
                                               .conferenceNameWidth = 21,
                                               .statuses = kTestStatuses};

}  // namespace kit_testing
