#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <string>

// Whether a shared object is still in this process: what the VST3 and AAX host tests check
// after closing a module for the last time.
//
// Thread contract: no shared state; any thread.
namespace OrvaneTest
{
    /** Whether any part of the file is mapped into this process (from /proc/self/maps). */
    inline bool isMappedIntoThisProcess (const juce::File& sharedObject)
    {
        // The file is recognised by its device and inode, whatever path it was opened by.
        struct stat file {};

        if (stat (sharedObject.getFullPathName().toRawUTF8(), &file) != 0)
            return false;

        // Each line: address range, permissions, offset, device "major:minor" in hex, inode, path.
        std::ifstream maps ("/proc/self/maps");

        for (std::string line; std::getline (maps, line);)
        {
            std::istringstream fields (line);
            std::string range, permissions, offset;
            unsigned int major = 0, minor = 0;
            char colon = 0;
            ino_t inode = 0;

            fields >> range >> permissions >> offset >> std::hex >> major >> colon >> minor >> std::dec >> inode;

            if (fields && inode == file.st_ino && makedev (major, minor) == file.st_dev)
                return true;
        }

        return false;
    }
} // namespace OrvaneTest
