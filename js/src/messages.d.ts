// Types of pavik-bands/messages: text made fit for an error message the way
// the pavik command line makes it.

/**
 * `text` with control characters (below U+0020, and U+007F) written as
 * \xNN, cut after at most `limit` bytes of UTF-8 (default 60) at a
 * character boundary, with an ellipsis where it was cut.
 */
export function shown(text: unknown, limit?: number): string;
/** shown(text, limit) in single quotes. */
export function quoted(text: unknown, limit?: number): string;
/** "a, b, c": at most `limit` names (default 10), then "and N more". */
export function listNames(names: readonly string[], limit?: number): string;
