#include "XmlTreeReader.h"

#include "SavedState.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace SavedState
{
namespace
{
    constexpr std::string_view binaryPrefix { "base64:" };

    // Whether a "base64:" value's size claim is plain digits and no more than its characters
    // hold. The value holds a '.'. MemoryBlock::fromBase64Encoding reads the size before the
    // first '.' with the C library's atoi and sets six bits from each character from '+' to
    // 'z' after it, skipping the others; JUCE's own writer writes the size and, after the '.',
    // as many such characters as the size takes.
    bool binarySizeIsHeld (std::string_view value) noexcept
    {
        const auto dot = value.find ('.');
        const auto size = value.substr (0, dot);
        const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

        if (size.empty() || size.size() > static_cast<size_t> (maximumSizeDigits) || ! std::all_of (size.begin(), size.end(), isDigit))
            return false;

        juce::uint64 claimed = 0;

        for (const auto digit : size)
            claimed = claimed * 10 + static_cast<juce::uint64> (digit - '0');

        const auto data = value.substr (dot + 1);
        const auto held = static_cast<juce::uint64> (std::count_if (data.begin(), data.end(), [] (char c) { return c >= '+' && c <= 'z'; }));

        return claimed * 8 <= held * 6;
    }

    /*  Builds the tree while expat reads the text: each element becomes a tree with its
        properties when its start tag is read, and is appended to its parent's children there,
        while it has no children of its own. JUCE's tree walks up the parents when a child is
        appended, and down the child's own children, so the cost of each element is its depth,
        not the size of what it holds. The element's tree is built before it is appended: a
        property set on a tree that has a parent walks up the parents too.

        Used once, for one text, on one thread.
    */
    class TreeBuilder
    {
    public:
        TreeBuilder()
        {
            path.reserve (static_cast<size_t> (maximumDepth));

            // The names of the plug-in's own blocks, which bound nothing.
            for (const auto& name : { parameterType, idProperty, valueProperty })
                names.emplace (std::string_view (name.getCharPointer().getAddress(), name.toString().getNumBytesAsUTF8()), name);
        }

        ReadTree read (const char* text, size_t numBytes)
        {
            if (numBytes > static_cast<size_t> (INT_MAX))
                return {};

            // The encoding named here overrides the text's own declaration.
            const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> owner { XML_ParserCreate ("UTF-8"), XML_ParserFree };

            if (owner == nullptr)
                return {};

            parser = owner.get();
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);

            if (XML_Parse (parser, text, static_cast<int> (numBytes), XML_TRUE) != XML_STATUS_OK || refused)
                return {};

            return { root, levelSum };
        }

    private:
        static void XMLCALL startElement (void* builder, const XML_Char* name, const XML_Char** attributes)
        {
            auto& self = *static_cast<TreeBuilder*> (builder);

            try
            {
                self.open (name, attributes);
            }
            catch (const std::bad_alloc&)
            {
                self.refuse();
            }
        }

        // Expat may still report the end of an empty element whose start refused the text.
        static void XMLCALL endElement (void* builder, const XML_Char*)
        {
            auto& self = *static_cast<TreeBuilder*> (builder);

            if (! self.refused)
                self.path.pop_back();
        }

        static void XMLCALL startDoctype (void* builder, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            static_cast<TreeBuilder*> (builder)->refuse();
        }

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void open (const char* name, const char** attributes)
        {
            const auto level = static_cast<int> (path.size()) + 1;
            levelSum += level;

            if (level > maximumDepth || levelSum > maximumLevelSum)
                return refuse();

            const auto type = identifierFor (name);

            if (refused)
                return;

            juce::ValueTree tree { type };
            int counted = 0;

            for (auto** attribute = attributes; *attribute != nullptr && ! refused; attribute += 2)
                if (addProperty (tree, attribute[0], attribute[1]) != valueProperty && ++counted > maximumAttributesPerElement)
                    refuse();

            if (refused)
                return;

            if (path.empty())
                root = tree;
            else
                path.back().appendChild (tree, nullptr);

            path.push_back (tree);
        }

        // Adds an attribute as fromXml does, keeping the first of two that name one property, and
        // returns the property's name.
        juce::Identifier addProperty (juce::ValueTree& tree, std::string_view name, const char* value)
        {
            const auto isBinary = name.substr (0, binaryPrefix.size()) == binaryPrefix && std::strchr (value, '.') != nullptr;

            if (isBinary && ! binarySizeIsHeld (value))
            {
                refuse();
                return {};
            }

            const auto property = identifierFor (isBinary ? name.substr (binaryPrefix.size()) : name);

            if (refused || tree.hasProperty (property))
                return property;

            if (isBinary)
            {
                juce::MemoryBlock data;
                data.fromBase64Encoding (value);
                tree.setProperty (property, std::move (data), nullptr);
            }
            else
            {
                tree.setProperty (property, juce::String (juce::CharPointer_UTF8 (value)), nullptr);
            }

            return property;
        }

        // Each name is interned in JUCE's string pool once per text, and only up to maximumNames.
        juce::Identifier identifierFor (std::string_view name)
        {
            // "base64:" alone names the property "", as in fromXml.
            if (name.empty())
                return {};

            if (const auto found = names.find (name); found != names.end())
                return found->second;

            if (static_cast<int> (names.size()) - numOwnNames >= maximumNames)
            {
                refuse();
                return {};
            }

            const juce::Identifier identifier { juce::CharPointer_UTF8 (name.data()), juce::CharPointer_UTF8 (name.data() + name.size()) };
            names.emplace (std::string_view (identifier.getCharPointer().getAddress(), name.size()), identifier);
            return identifier;
        }

        static constexpr int numOwnNames = 3;

        XML_Parser parser = nullptr;
        bool refused = false;
        int levelSum = 0;
        juce::ValueTree root;
        std::vector<juce::ValueTree> path; // from the root to the element being read

        // Keyed by the bytes of the identifier's own pooled text.
        std::unordered_map<std::string_view, juce::Identifier> names;

        JUCE_DECLARE_NON_COPYABLE (TreeBuilder)
    };
} // namespace

ReadTree readTree (const char* text, size_t numBytes) noexcept
{
    try
    {
        return TreeBuilder().read (text, numBytes);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace SavedState
