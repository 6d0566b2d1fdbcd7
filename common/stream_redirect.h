// Points a standard stream at another file and back: silencing, capturing and routing the library's lines.
#ifndef PENDISPLAY_STREAM_REDIRECT_H
#define PENDISPLAY_STREAM_REDIRECT_H

// While it lives, descriptor `stream` (1 or 2) refers to the file `target`
// refers to. stdio is flushed at both ends, so a buffered line lands on the
// side it was printed on. The original stays open on a close-on-exec
// descriptor of its own until restore(). Redirects nest: each restores what
// the stream referred to when it was made.
class StreamRedirect {
public:
	// target stays the caller's: it is duplicated, not taken over.
	StreamRedirect(int stream, int target);
	// Opens path for writing (O_WRONLY | O_CLOEXEC | extra_flags) as the target.
	StreamRedirect(int stream, const char *path, int extra_flags = 0);
	~StreamRedirect();
	StreamRedirect(const StreamRedirect &) = delete;
	StreamRedirect &operator=(const StreamRedirect &) = delete;

	// Points the stream back at the original; later calls do nothing.
	void restore();
	// Whether the stream was redirected (and is not yet restored).
	bool active() const { return saved_ >= 0; }
	// The original file, open while active(): write there to get past the redirect.
	int saved() const { return saved_; }

private:
	void redirect(int target);
	int stream_;
	int saved_ = -1;
};

// Standard output into /dev/null while it lives.
class SilencedStdout : public StreamRedirect {
public:
	SilencedStdout() : StreamRedirect(1, "/dev/null") {}
};

#endif
