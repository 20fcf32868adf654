#pragma once

class TMemTable;

// True when two notification channels would reach the central server in the same way: protocol
// "QOR" with no receiver address, and the same port (and, on modules with per-channel codes, the
// same group code and identifier). Such a configuration must not be written.
bool HasDuplicateCentralChannels(const TMemTable& _properties);
