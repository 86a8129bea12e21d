# JUCE 7.0.5's WAV writer, mended the way cmake/SorvilWrapperMends.cmake mends
# the wrappers; the core library compiles it.
#
# The writer turns to RF64 only once the audio data reaches 4 GiB, but the RIFF
# size it writes (the data plus the header after the RIFF size) leaves 32 bits a
# little before that: audio ending in those last few dozen bytes got a wrapped
# size, a corrupt file that the framework's own reader refuses. Now the RIFF
# size itself decides; every file whose sizes fit is written byte for byte as
# before. Both forms of the header are the same length, so the choice can wait
# until the RIFF size is known.
set(decided_by_data [=[
        const bool isRF64 = (bytesWritten >= 0x100000000LL);
        const bool isWaveFmtEx = isRF64 || (channelMask != 0);

]=])
set(decided_later "")

set(riff_size_known [=[
        riffChunkSize += (riffChunkSize & 1);
]=])
set(riff_size_decides [=[
        riffChunkSize += (riffChunkSize & 1);

        const bool isRF64 = (uint64) riffChunkSize > 0xffffffffULL; // covers 4 GiB of data and more
        const bool isWaveFmtEx = isRF64 || (channelMask != 0);
]=])

sorvil_mend(Sorvil juce_audio_formats/codecs/juce_WavAudioFormat.cpp
    decided_by_data decided_later
    riff_size_known riff_size_decides)

# The module's unit, copied unchanged beside the mended codec: its relative
# include of the codec finds the copy first, and its other relative includes fall
# back to the module's own folder.
sorvil_mend(Sorvil juce_audio_formats/juce_audio_formats.cpp)
set_source_files_properties(${sorvil_mended_root}/juce_audio_formats/juce_audio_formats.cpp PROPERTIES
    COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_audio_formats")
sorvil_compile_mended(juce_audio_formats juce_audio_formats/juce_audio_formats.cpp)
