#pragma once

// Hands the native plugin halves to the embedder.
void RegisterPlugins();
