#include "tracker_sim.h"

#include "engine.h"

namespace ocutrax_sim {

Simulator::Simulator(Options options) : engine_(std::make_unique<Engine>(std::move(options))) {}
Simulator::~Simulator() {
    engine_->stop();
}

bool Simulator::start(std::string* error) {
    return engine_->start(error);
}
void Simulator::stop() {
    engine_->stop();
}
bool Simulator::running() const {
    return engine_->running();
}

void Simulator::set_silent(bool silent) {
    engine_->set_silent(silent);
}
void Simulator::set_busy(bool busy) {
    engine_->set_busy(busy);
}
void Simulator::set_protocol_version(std::uint8_t version) {
    engine_->set_protocol_version(version);
}
void Simulator::set_first_generation(bool first_generation) {
    engine_->set_first_generation(first_generation);
}
void Simulator::set_settle_ms(std::uint32_t ms) {
    engine_->set_settle_ms(ms);
}
void Simulator::set_auto_accept_ms(std::uint32_t ms) {
    engine_->set_auto_accept_ms(ms);
}
void Simulator::set_reply_delay_ms(std::uint32_t ms) {
    engine_->set_reply_delay_ms(ms);
}
void Simulator::drop_next_packets(unsigned n) {
    engine_->drop_next_packets(n);
}
void Simulator::set_loss_percent(unsigned percent) {
    engine_->set_loss_percent(percent);
}
void Simulator::set_next_calibration_result(std::uint16_t code) {
    engine_->set_next_calibration_result(code);
}
void Simulator::set_status_words(std::uint16_t word14, std::uint16_t word16, std::uint8_t byte19) {
    engine_->set_status_words(word14, word16, byte19);
}

bool Simulator::set_recording_settings(const RecordingSettings& settings) {
    return engine_->set_recording_settings(settings);
}
RecordingSettings Simulator::recording_settings() const {
    return engine_->recording_settings();
}
void Simulator::set_data_fault(DataFault fault, unsigned percent, std::uint32_t seed) {
    engine_->set_data_fault(fault, percent, seed);
}
void Simulator::set_input(std::uint16_t value) {
    engine_->set_input(value);
}

bool Simulator::end_connection() {
    return engine_->end_connection();
}
void Simulator::operator_key(std::uint16_t code) {
    engine_->operator_key(code);
}
bool Simulator::operator_abort() {
    return engine_->operator_abort();
}
void Simulator::press_button(std::uint8_t button) {
    engine_->button(button, true);
}
void Simulator::release_button(std::uint8_t button) {
    engine_->button(button, false);
}

bool Simulator::connected() const {
    return engine_->connected();
}
std::optional<std::string> Simulator::peer() const {
    return engine_->peer();
}
Mode Simulator::mode() const {
    return engine_->mode();
}
bool Simulator::mode_changing() const {
    return engine_->mode_changing();
}
bool Simulator::wait_for_mode(Mode mode, std::chrono::milliseconds timeout) const {
    return engine_->wait_for_mode(mode, timeout);
}
std::vector<Received> Simulator::received() const {
    return engine_->received();
}
bool Simulator::wait_for_packet(std::uint8_t type, int subtype,
                                std::chrono::milliseconds timeout) const {
    return engine_->wait_for_packet(type, subtype, timeout);
}
std::vector<Message> Simulator::messages() const {
    return engine_->messages();
}
std::vector<CommandRecord> Simulator::commands() const {
    return engine_->commands();
}
DataFileState Simulator::data_file() const {
    return engine_->data_file();
}
bool Simulator::target_visible() const {
    return engine_->target_visible();
}
std::uint32_t Simulator::clock_ms() const {
    return engine_->clock_ms();
}
std::uint16_t Simulator::button_states() const {
    return engine_->button_states();
}
void Simulator::clear_received() {
    engine_->clear_received();
}

std::vector<SentSample> Simulator::sent_samples() const {
    return engine_->sent_samples();
}
std::vector<SentEvent> Simulator::sent_events() const {
    return engine_->sent_events();
}
std::vector<SentDataPacket> Simulator::sent_data_packets() const {
    return engine_->sent_data_packets();
}
SentCounts Simulator::sent_counts() const {
    return engine_->sent_counts();
}
bool Simulator::wait_for_samples(std::size_t count, std::chrono::milliseconds timeout) const {
    return engine_->wait_for_samples(count, timeout);
}
void Simulator::clear_sent() {
    engine_->clear_sent();
}

void Simulator::store_file(const std::string& name, std::vector<std::uint8_t> bytes) {
    engine_->store_file(name, std::move(bytes));
}
std::optional<std::vector<std::uint8_t>> Simulator::file(const std::string& name) const {
    return engine_->file(name);
}

std::optional<BackdropImage> Simulator::backdrop() const {
    return engine_->backdrop();
}
BackdropStatus Simulator::backdrop_status() const {
    return engine_->backdrop_status();
}
bool Simulator::save_backdrop(const std::string& path, std::string* error) const {
    std::string ignored;
    return engine_->save_backdrop(path, error != nullptr ? error : &ignored);
}
void Simulator::set_backdrop_loss_percent(unsigned percent) {
    engine_->set_backdrop_loss_percent(percent);
}

}  // namespace ocutrax_sim
