/*
 * Reads a closed FLAC file's metadata blocks into a chain, finds or creates the Vorbis comment
 * block, appends one COMMENT entry and writes the chain back. Entries already in the block stay.
 * The chain owns its blocks, so the block pointer is valid only while the chain lives.
 */
#include "FlacComment.h"

#include <FLAC/metadata.h>

#include <memory>

namespace FlacComment
{
namespace
{
    struct ChainDeleter    { void operator() (FLAC__Metadata_Chain* c) const { FLAC__metadata_chain_delete (c); } };
    struct IteratorDeleter { void operator() (FLAC__Metadata_Iterator* i) const { FLAC__metadata_iterator_delete (i); } };

    // The file's Vorbis comment block; a new one after the stream information when it has none.
    FLAC__StreamMetadata* findOrInsertCommentBlock (FLAC__Metadata_Chain* chain)
    {
        const std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> blocks (FLAC__metadata_iterator_new());

        if (blocks == nullptr)
            return nullptr;

        FLAC__metadata_iterator_init (blocks.get(), chain);

        do
        {
            if (FLAC__metadata_iterator_get_block_type (blocks.get()) == FLAC__METADATA_TYPE_VORBIS_COMMENT)
                return FLAC__metadata_iterator_get_block (blocks.get());
        }
        while (FLAC__metadata_iterator_next (blocks.get()));

        // The search left the iterator on the last block. Starting again puts it on the stream
        // information, which must stay first in a FLAC file.
        FLAC__metadata_iterator_init (blocks.get(), chain);
        auto* block = FLAC__metadata_object_new (FLAC__METADATA_TYPE_VORBIS_COMMENT);

        if (block == nullptr)
            return nullptr;

        if (! FLAC__metadata_iterator_insert_block_after (blocks.get(), block))
        {
            // The chain takes the block only when the insertion succeeds; until then it has to be
            // freed here.
            FLAC__metadata_object_delete (block);
            return nullptr;
        }

        return block;
    }
}

bool add (const juce::File& flacFile, const juce::String& comment)
{
    if (comment.isEmpty())
        return true;

    const std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain (FLAC__metadata_chain_new());

    if (chain == nullptr || ! FLAC__metadata_chain_read (chain.get(), flacFile.getFullPathName().toRawUTF8()))
        return false;

    auto* block = findOrInsertCommentBlock (chain.get());
    FLAC__StreamMetadata_VorbisComment_Entry entry;

    if (block == nullptr
        || ! FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair (&entry, "COMMENT", comment.toRawUTF8()))
        return false;

    // With false, the block takes over the entry's memory instead of copying it, so the entry is
    // freed here only when appending fails.
    if (! FLAC__metadata_object_vorbiscomment_append_comment (block, entry, false))
    {
        free (entry.entry);
        return false;
    }

    // Gathers the padding at the end, where the write can use it to absorb the added bytes and
    // often avoid rewriting the audio.
    FLAC__metadata_chain_sort_padding (chain.get());
    return FLAC__metadata_chain_write (chain.get(), true, false);
}
}
