#include "core/logging.h"

#include <cxxabi.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <QFile>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeinfo>

namespace vlog {
namespace {

#ifdef _WIN32
constexpr const char* kEol = "\r\n";
#else
constexpr const char* kEol = "\n";
#endif

// spdlog's own level names are lower case ("warning", "critical"): print the launcher's.
class LevelName final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        std::string_view name;
        switch (msg.level) {
            case spdlog::level::trace:
            case spdlog::level::debug: name = "DEBUG"; break;
            case spdlog::level::info: name = "INFO"; break;
            case spdlog::level::warn: name = "WARNING"; break;
            case spdlog::level::err: name = "ERROR"; break;
            default: name = "CRITICAL"; break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelName>();
    }
};

// The log file, opened through Qt so that a folder name outside the ANSI code page works on
// Windows too. Appended to only, each record written through at once.
class AppendFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit AppendFileSink(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            throw std::runtime_error(
                ("ouverture impossible de " + path + " : " + file_.errorString()).toStdString());
        }
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        file_.write(formatted.data(), static_cast<qint64>(formatted.size()));
    }
    void flush_() override { file_.flush(); }

private:
    QFile file_;
};

std::shared_ptr<spdlog::logger>& current() {
    static std::shared_ptr<spdlog::logger> logger;
    return logger;
}

std::string to_record(const QString& message) {
    std::string text = message.toStdString();
    if constexpr (kEol[0] == '\r') {
        std::string crlf;
        for (char c : text) {
            // A failure's text may already end its lines with CR LF (Windows messages).
            if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
            crlf += c;
        }
        return crlf;
    }
    return text;
}

void write(spdlog::level::level_enum level, const QString& message) {
    // Copy the pointer: init() may replace the logger while another thread writes.
    std::shared_ptr<spdlog::logger> logger = std::atomic_load(&current());
    if (logger) {
        logger->log(level, to_record(message));
    }
}

QString demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

}  // namespace

void init(const QString& log_file, bool with_stdout) {
    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back(std::make_shared<AppendFileSink>(log_file));
    if (with_stdout) {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    }
    auto logger = std::make_shared<spdlog::logger>("VantrelLauncher", sinks.begin(), sinks.end());
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local,
                                                                 std::string(kEol));
    formatter->add_flag<LevelName>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e - [%*] - %v");
    logger->set_formatter(std::move(formatter));
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::trace);
    std::atomic_store(&current(), logger);
}

void debug(const QString& message) { write(spdlog::level::debug, message); }
void info(const QString& message) { write(spdlog::level::info, message); }
void warning(const QString& message) { write(spdlog::level::warn, message); }
void error(const QString& message) { write(spdlog::level::err, message); }
void critical(const QString& message) { write(spdlog::level::critical, message); }

QString describe_failure(const std::exception& failure) {
    return demangled(typeid(failure)) + QStringLiteral(": ") + QString::fromUtf8(failure.what());
}

void error(const QString& message, const std::exception& failure) {
    write(spdlog::level::err, message + QLatin1Char('\n') + describe_failure(failure));
}

void critical(const QString& message, const std::exception& failure) {
    write(spdlog::level::critical, message + QLatin1Char('\n') + describe_failure(failure));
}

void critical_unknown(const QString& message) {
    write(spdlog::level::critical, message + QStringLiteral("\nunknown failure"));
}

}  // namespace vlog
