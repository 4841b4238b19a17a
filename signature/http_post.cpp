/*
 * Sends one POST through a libcurl easy handle that lives for that call, and returns the body only
 * when the status is 200. The deadline is checked first, libcurl's global state is set up once per
 * process, and the URL is then parsed into the handle that the transfer itself uses. The write
 * callback gathers the answer in a sink local to the call, and a failed transfer becomes a message
 * naming the server.
 */
#include "signature/http_post.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "signature/free_with.h"

namespace pel {

namespace {

using curlHolder = std::unique_ptr<CURL, freeWith<curl_easy_cleanup>>;
using curlUrlHolder = std::unique_ptr<CURLU, freeWith<curl_url_cleanup>>;
using curlListHolder = std::unique_ptr<curl_slist, freeWith<curl_slist_free_all>>;
using curlTextHolder = std::unique_ptr<char, freeWith<curl_free>>;

// tooLong separates the refusal at the cap from other write failures, since libcurl reports both
// as CURLE_WRITE_ERROR.
struct answerSink {
  std::string body;
  bool tooLong = false;
};

size_t appendAnswer(char* data, size_t size, size_t count, void* sink) {
  auto* answer = static_cast<answerSink*>(sink);
  size_t bytes = size * count;
  // The cap is inclusive: with 1048570 bytes held, 6 more are taken and 7 end the transfer. The
  // check comes before the append, so body never grows past httpMaxAnswer.
  if (answer->body.size() + bytes > httpMaxAnswer) {
    answer->tooLong = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  answer->body.append(data, bytes);
  return bytes;
}

// The URL parsed as libcurl will use it; the scheme must be written out and be http or https.
result<curlUrlHolder> parsedUrl(const std::string& url) {
  curlUrlHolder parsed(curl_url());
  char* scheme = nullptr;
  // With flags of 0 libcurl guesses no scheme, so "host/tsa" fails here instead of being taken as
  // http.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
    return errorf("时间戳服务器的地址无效：%s", url);
  // Owned before the comparison, so that the text is freed on the refusal path too.
  curlTextHolder owned(scheme);
  std::string_view s(scheme);
  if (s != "http" && s != "https") return errorf("时间戳服务器的地址无效：%s", url);
  return parsed;
}

error failure(CURLcode code, const std::string& url, const char* detail,
              std::chrono::milliseconds deadline) {
  std::string why = *detail != '\0' ? detail : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return errorf("无法解析时间戳服务器 %s：%s", url, why);
    case CURLE_COULDNT_CONNECT:
      return errorf("无法连接时间戳服务器 %s：%s", url, why);
    case CURLE_OPERATION_TIMEDOUT:
      return errorf("时间戳服务器 %s 在 %d 毫秒内没有答完：%s", url, deadline.count(), why);
    default:
      return errorf("时间戳服务器 %s：%s", url, why);
  }
}

}  // namespace

result<std::string> httpPost(std::string_view url, std::string_view contentType,
                             std::string_view body, std::chrono::milliseconds deadline) {
  std::string target(url);
  // libcurl takes a time-out of 0 for none at all, and a negative one as an error of its own
  // only later: a request without a deadline could wait for ever.
  if (deadline.count() <= 0)
    return errorf("时间戳请求 %s 的期限必须大于 0 毫秒，而不是 %d 毫秒", target, deadline.count());
  static std::once_flag initialized;
  static CURLcode initCode = CURLE_OK;
  // The result stays in a static, so a failed set-up is reported again by each later call and not
  // retried.
  std::call_once(initialized, [] { initCode = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (initCode != CURLE_OK)
    return errorf("无法初始化 libcurl，时间戳请求 %s 未发出：%s", target,
                  curl_easy_strerror(initCode));

  result<curlUrlHolder> parsed = parsedUrl(target);
  if (!parsed.ok()) return std::move(parsed).err();
  curlHolder curl(curl_easy_init());
  std::string type = "Content-Type: " + std::string(contentType);
  curlListHolder headers(curl_slist_append(nullptr, type.c_str()));
  // No "Expect: 100-continue" pause before the body: an authority may never answer it.
  if (headers) headers.reset(curl_slist_append(headers.release(), "Expect:"));
  if (!curl || !headers) return newError("无法开始时间戳请求");

  answerSink answer;
  char detail[CURL_ERROR_SIZE] = "";
  CURL* c = curl.get();
  // libcurl keeps this pointer without copying the URL; parsed is declared before curl and so is
  // destroyed after it.
  curl_easy_setopt(c, CURLOPT_CURLU, parsed->get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(httpMaxAnswer));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // The body is not copied either, so the caller's bytes must stay valid until curl_easy_perform
  // returns. The explicit size lets it hold zero bytes and lack a terminator.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendAnswer);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);

  CURLcode done = curl_easy_perform(c);
  // Tested before the general failure, which would otherwise describe the callback's refusal as a
  // plain write error.
  if (answer.tooLong || done == CURLE_FILESIZE_EXCEEDED)
    return errorf("时间戳服务器 %s 的回答过长（超过 %d 字节）", target, httpMaxAnswer);
  if (done != CURLE_OK) return failure(done, target, detail, deadline);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed, so a 302 ends here as a refusal.
  if (status != 200) return errorf("时间戳服务器 %s 拒绝了请求：HTTP %d", target, status);
  return std::move(answer.body);
}

}  // namespace pel
