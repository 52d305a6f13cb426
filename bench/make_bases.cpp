// Writes large synthetic echo areas for the benchmark: a Squish base, a JAM base or
// a directory of *.MSG files with N messages. The records are laid out from bytes
// here, independently of the program's own base code, the way a tosser stores
// echomail: kludge lines (MSGID, REPLY, PID, TID, CHRS), a body with quoting, a
// tearline and an origin line, SEEN-BY lines and a PATH line.
//
//   norvel-makebases squish|jam|msg PATH N [--senders S] [--recipients R]
//                    [--subjects J] [--seed X] [--shape echo|hard]
//
// PATH is the base name without extension (Squish, JAM) or the directory (*.MSG).
// The same arguments always give the same bytes. Dates written are spread over the
// year 2023 in base order with a little jitter; arrival follows after a delay of
// 0 to 72 hours. Senders, recipients and subjects are drawn so that exactly the
// chosen number of distinct ones occur (given N is at least that number), early
// ones more often than late ones, as in a real echo. The hard shape (--shape hard)
// is the worst case for the counting instead: every sender, recipient and subject
// is a uniform draw among S, R and J keys (every message goes to a person), and
// each date written is a uniform draw over the year, so the messages come in
// random date order. On success one line is printed: "messages N senders S
// recipients R subjects J bytes B".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/bytes.h"
#include "support/dates.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

// ---- Deterministic random numbers (splitmix64) ----

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // Adds a fixed odd constant to the state and scrambles the sum, so the sequence depends on the
  // seed and the number of calls alone. MessageMaker takes its draws from one such sequence:
  // adding, removing or reordering a call changes the bytes of what is written after it.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= result < n (n > 0).
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) * n >> 32); }
  // Both ends can occur, and lo must not exceed hi. Below scales the upper 32 bits of a draw:
  // Range(2, 8) asks for Below(7), and an upper half of 0x80000000 gives 3.5, cut to 3, so the
  // result is 5.
  uint32_t Range(uint32_t lo, uint32_t hi) { return lo + Below(hi - lo + 1); }
  // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53, so the result
  // is at least 0 and always below 1.
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  bool Chance(double p) { return Unit() < p; }

 private:
  uint64_t state_;
};

// ---- Texts in code page 866 ----

// Converts the Cyrillic letters of a UTF-8 literal to code page 866; ASCII stays.
std::string Cp866(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80 || i + 1 >= utf8.size()) {
      out += static_cast<char>(c);
      continue;
    }
    // The lead byte gives five bits and the next one six: D0 90 makes 0x410, which the first range
    // maps to 0x80. Longer sequences are not decoded, so the literals must keep to ASCII and
    // two-byte characters.
    const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    unsigned char b = '?';
    // Code page 866 splits the small letters: 0x430 to 0x43F go to 0xA0 and up, while 0x440 to
    // 0x44F start at 0xE0, so one offset cannot serve both. A character outside these ranges stays
    // "?".
    if (cp >= 0x410 && cp <= 0x42F) b = static_cast<unsigned char>(0x80 + (cp - 0x410));       // А-Я
    else if (cp >= 0x430 && cp <= 0x43F) b = static_cast<unsigned char>(0xA0 + (cp - 0x430));  // а-п
    else if (cp >= 0x440 && cp <= 0x44F) b = static_cast<unsigned char>(0xE0 + (cp - 0x440));  // р-я
    else if (cp == 0x401) b = 0xF0;                                                            // Ё
    else if (cp == 0x451) b = 0xF1;                                                            // ё
    out += static_cast<char>(b);
  }
  return out;
}

std::vector<std::string> Cp866List(std::initializer_list<const char*> words) {
  std::vector<std::string> out;
  for (const char* w : words) out.push_back(Cp866(w));
  return out;
}

// Converted once, on the first call, and then shared. The position of a name matters: PersonName
// picks by index, so adding, removing or moving an entry changes the bases made from the same
// arguments.
const std::vector<std::string>& FirstNames() {
  static const std::vector<std::string> v = Cp866List({
      "Alex", "Andrew", "Anton", "Boris", "Dmitry", "Eugene", "Igor", "Ivan", "Kirill", "Konstantin",
      "Leonid", "Maxim", "Michael", "Nikolay", "Oleg", "Pavel", "Roman", "Sergey", "Stanislav",
      "Victor", "Vladimir", "Yuri", "Alexey", "Denis", "Gennady", "Georgy", "Ilya", "Mark",
      "Nikita", "Peter", "Ruslan", "Timur", "Vadim", "Valery", "Vitaly", "Yaroslav", "Anna",
      "Elena", "Irina", "Marina", "Natalia", "Olga", "Svetlana", "Tatiana", "Julia", "Vera",
      "John", "Bob", "Tom", "Dave", "Frank", "Gary", "Henk", "Jan", "Kees", "Lars", "Mats", "Nils",
      "Ole", "Paul", "Rick", "Steve", "Tim", "Wim", "Ward", "Ben", "Carl", "Dirk", "Eric", "Fred",
      "Александр", "Андрей", "Борис", "Василий", "Григорий", "Дмитрий", "Евгений", "Ёсиф",
      "Иван", "Игорь", "Константин", "Леонид", "Михаил", "Николай", "Олег", "Павел", "Роман",
      "Сергей", "Юрий", "Ярослав", "Анна", "Елена", "Ирина", "Ольга", "Татьяна", "Юлия"});
  return v;
}

// The length matters as well as the order: PersonName uses one of two pairing rules, depending on
// whether this list and FirstNames() have coprime lengths.
const std::vector<std::string>& LastNames() {
  static const std::vector<std::string> v = Cp866List({
      "Ivanov", "Petrov", "Sidorov", "Smirnov", "Kuznetsov", "Popov", "Vasiliev", "Sokolov",
      "Mikhailov", "Novikov", "Fedorov", "Morozov", "Volkov", "Alekseev", "Lebedev", "Semenov",
      "Egorov", "Pavlov", "Kozlov", "Stepanov", "Nikolaev", "Orlov", "Andreev", "Makarov",
      "Nikitin", "Zakharov", "Zaitsev", "Soloviev", "Borisov", "Yakovlev", "Grigoriev", "Romanov",
      "Vorobiev", "Sergeev", "Kuzmin", "Frolov", "Alexandrov", "Dmitriev", "Korolev", "Gusev",
      "Kiselev", "Ilyin", "Maksimov", "Polyakov", "Sorokin", "Vinogradov", "Kovalev", "Belov",
      "Medvedev", "Antonov", "Tarasov", "Zhukov", "Baranov", "Filippov", "Komarov", "Davydov",
      "Belyaev", "Gerasimov", "Bogdanov", "Osipov", "Sidorenko", "Matveev", "Titov", "Markov",
      "Mironov", "Krylov", "Kulikov", "Karpov", "Vlasov", "Melnikov", "Denisov", "Gavrilov",
      "Tikhonov", "Kazakov", "Afanasiev", "Danilov", "Savelyev", "Timofeev", "Fomin", "Chernov",
      "Abramov", "Martynov", "Efimov", "Fedotov", "Shcherbakov", "Nazarov", "Kalinin", "Isaev",
      "Chernyshev", "Bykov", "Maslov", "Rodionov", "Konovalov", "Lazarev", "Voronin", "Klimov",
      "Filatov", "Ponomarev", "Golubev", "Kudryavtsev", "Prokhorov", "Naumov", "Potapov",
      "Zhuravlev", "Ovchinnikov", "Trofimov", "Leonov", "Sobolev", "Ermakov", "Kolesnikov",
      "Goncharov", "Emelyanov", "Nikiforov", "Grachev", "Kotov", "Grishin", "Efremov", "Arkhipov",
      "Gromov", "Kirillov", "Malyshev", "Panov", "Moiseev", "Rumyantsev", "Akimov", "Kondratiev",
      "Biryukov", "Gorbunov", "Anisimov", "Eremin", "Tikhomirov", "Galkin", "Lukyanov", "Mikheev",
      "Skvortsov", "Yudin", "Belousov", "Nesterov", "Simonov", "Prokofiev", "Kharitonov",
      "Smith", "Jones", "Brown", "Miller", "Davis", "Wilson", "Moore", "Taylor", "Anderson",
      "Jackson", "White", "Harris", "Martin", "Thompson", "Garcia", "Clark", "Lewis", "Walker",
      "de Vries", "van Dijk", "Bakker", "Jansen", "Visser", "Smit", "Meijer", "de Boer", "Mulder",
      "Hansen", "Johansson", "Larsson", "Nilsson", "Eriksson", "Schmidt", "Schneider", "Fischer",
      "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann", "Koch", "Richter", "Klein",
      "Иванов", "Петров", "Сидоров", "Смирнов", "Кузнецов", "Попов", "Васильев", "Соколов",
      "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев", "Семёнов",
      "Егоров", "Павлов", "Козлов", "Степанов", "Николаев", "Орлов", "Андреев", "Макаров",
      "Никитин", "Захаров", "Зайцев", "Соловьёв", "Борисов", "Яковлев", "Григорьев", "Романов",
      "Воробьёв", "Сергеев", "Кузьмин", "Фролов", "Александров", "Дмитриев", "Королёв", "Гусев",
      "Киселёв", "Ильин", "Максимов", "Поляков", "Сорокин", "Виноградов", "Ковалёв", "Белов"});
  return v;
}

// Line draws from this list by index with its length as the bound, so a new word alters the text
// made from the same seed.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> v = Cp866List({
      "the", "a", "is", "it", "that", "this", "and", "or", "not", "to", "of", "in", "on", "for",
      "with", "node", "point", "net", "zone", "echo", "area", "mail", "tosser", "mailer",
      "binkd", "squish", "jam", "hpt", "golded", "nodelist", "segment", "uplink", "downlink",
      "link", "session", "poll", "modem", "line", "busy", "connect", "baud", "protocol", "zmodem",
      "hydra", "emsi", "password", "config", "areafix", "filefix", "ticker", "outbound",
      "inbound", "netmail", "echomail", "crash", "hold", "direct", "routing", "bundle", "packet",
      "kludge", "origin", "tearline", "sysop", "moderator", "rules", "offtopic", "flame", "quote",
      "overquoting", "reply", "message", "base", "index", "header", "frame", "text", "size",
      "today", "yesterday", "week", "month", "year", "night", "morning", "evening", "again",
      "really", "maybe", "never", "always", "sometimes", "probably", "exactly", "simply",
      "works", "broken", "fixed", "patch", "version", "release", "beta", "bug", "feature",
      "linux", "windows", "os/2", "dos", "freebsd", "compile", "build", "make", "install",
      "question", "answer", "problem", "solution", "idea", "opinion", "think", "know", "see",
      "have", "does", "did", "will", "would", "could", "should", "must", "can", "cannot",
      "very", "much", "more", "less", "good", "bad", "new", "old", "big", "small", "fast", "slow",
      "привет", "всем", "это", "что", "как", "так", "уже", "еще", "ещё", "нет", "да", "вот",
      "узел", "пойнт", "сеть", "эха", "почта", "тоссер", "мейлер", "линк", "аплинк", "сессия",
      "модем", "пароль", "конфиг", "ареафикс", "сообщение", "база", "индекс", "заголовок",
      "текст", "размер", "сегодня", "вчера", "неделя", "месяц", "год", "ночью", "утром",
      "вечером", "опять", "наверное", "никогда", "всегда", "иногда", "точно", "просто",
      "работает", "сломано", "исправлено", "версия", "релиз", "ошибка", "вопрос", "ответ",
      "проблема", "решение", "мнение", "думаю", "знаю", "вижу", "можно", "нельзя", "надо",
      "очень", "много", "мало", "хорошо", "плохо", "новый", "старый", "быстро", "медленно"});
  return v;
}

// The list's length, 61, is the number base in which SubjectText writes its key.
const std::vector<std::string>& SubjectWords() {
  static const std::vector<std::string> v = Cp866List({
      "binkd", "squish", "jam", "hpt", "golded", "nodelist", "uplink", "areafix", "modem",
      "tosser", "mailer", "linux", "windows", "os/2", "routing", "netmail", "echomail", "crash",
      "sysop", "moderator", "rules", "config", "password", "session", "zmodem", "hydra", "emsi",
      "outbound", "inbound", "packet", "bundle", "origin", "kludge", "charset", "cp866", "koi8",
      "problem", "question", "help", "howto", "release", "beta", "bug", "patch", "compile",
      "вопрос", "помогите", "проблема", "тоссер", "мейлер", "нодлист", "ареафикс", "модем",
      "кодировка", "пойнт", "узел", "сеть", "правила", "модератор", "релиз", "ошибка"});
  return v;
}

// The name of person k (k >= 0): a first and a last name; past all pairs a number
// is added. Neighbouring k give different first and last names.
std::string PersonName(uint32_t k) {
  const auto& f = FirstNames();
  const auto& l = LastNames();
  const uint32_t nf = static_cast<uint32_t>(f.size());
  const uint32_t nl = static_cast<uint32_t>(l.size());
  const uint32_t pairs = nf * nl;
  const uint32_t p = k % pairs;
  // (p mod nf, p mod nl) is a bijection of 0..pairs-1 when nf and nl are coprime;
  // otherwise fall back to the plain split.
  uint32_t fi = p % nf, li = (p / nf) % nl;
  // With coprime lengths both remainders can advance together: with 3 first and 4 last names, p =
  // 7 gives the pair (1, 3), and the 12 values of p give 12 different pairs. The plain split would
  // give (1, 2) and keep one last name for a whole round of first names.
  if (std::gcd(nf, nl) == 1) li = p % nl;
  std::string name = f[fi] + " " + l[li];
  if (k >= pairs) {
    name += ' ';
    // The second round over the pairs starts at k = pairs and gets the number 2.
    name += std::to_string(k / pairs + 1);
  }
  // 35 characters and a closing zero exactly fill the 36-byte name fields of the Squish and *.MSG
  // headers.
  return name.substr(0, 35);
}

// Takes the first byte of each word, two at most, and leaves out words that begin with a digit, so
// the number PersonName may add is not used: "Ivan Petrov 2" gives "IP". One byte is one letter
// because the names are in code page 866.
std::string Initials(const std::string& name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (c == ' ') {
      start = true;
    } else if (start) {
      if (out.size() < 2 && c != '1' && (c < '0' || c > '9')) out += c;
      start = false;
    }
  }
  return out.empty() ? std::string("XX") : out;
}

// Writes k in base 61, lowest digit first, with one word for each digit: k = 61 has the digits 0
// and 1 and becomes "Re: binkd squish", with the prefix because 61 % 3 is 1. Key 16 meets both
// conditions below and gives "Re: echomail?".
std::string SubjectText(uint32_t k) {
  const auto& w = SubjectWords();
  const uint32_t n = static_cast<uint32_t>(w.size());
  // Mixed radix over the word list gives distinct texts for distinct k.
  std::string s;
  uint32_t v = k;
  do {
    if (!s.empty()) s += ' ';
    s += w[v % n];
    v /= n;
  } while (v > 0 && s.size() < 60);
  if (k % 3 == 1) s = "Re: " + s;
  if (k % 7 == 2) s += "?";
  // Past the length limit the number itself keeps the text unique.
  if (s.size() > 60) s = "topic " + std::to_string(k);
  return s;
}

// ---- Picking keys so that exactly `total` distinct ones occur in n draws ----

class KeyPicker {
 public:
  // total must not exceed draws: Pick brings in at most one new key per draw, so a larger total
  // could not be reached. main ensures this by cutting the counts down to N.
  KeyPicker(uint32_t total, uint32_t draws, double skew) : total_(total), draws_(draws), skew_(skew) {}
  // The key of draw i (draws are made in order 0, 1, ...).
  uint32_t Pick(Rng& rng, uint32_t i) {
    // Keys are introduced evenly over the draws; the others repeat earlier keys,
    // the early ones more often.
    const uint64_t due = (static_cast<uint64_t>(i) + 1) * total_ / draws_;
    // With total 3 and 10 draws, due is 0 at draw 0, 1 from draw 3, 2 from draw 6 and 3 at draw 9.
    // Key 0 comes at once through the second test, key 1 at draw 6 and key 2 at draw 9. The second
    // test also ensures that the code below has a key to repeat.
    if (introduced_ < due || introduced_ == 0) return introduced_++;
    const double u = rng.Unit();
    double x = u;
    // Raising u to a power pushes it toward 0 and so toward the early keys: with skew 3 and 8 keys
    // so far, u = 0.5 becomes 0.125 and picks key 1. A fractional part of skew_ has no effect.
    for (int j = 1; j < static_cast<int>(skew_); ++j) x *= u;
    const uint32_t k = static_cast<uint32_t>(x * introduced_);
    return k < introduced_ ? k : introduced_ - 1;
  }

 private:
  uint32_t total_;
  uint32_t draws_;
  double skew_;
  uint32_t introduced_ = 0;
};

// ---- One message ----

struct Addr {
  int16_t Zone = 0, Net = 0, Node = 0, Point = 0;
};

std::string AddrText(const Addr& a) {
  std::string s = std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
  if (a.Point != 0) {
    s += '.';
    s += std::to_string(a.Point);
  }
  return s;
}

// The address follows from the number alone, so a person has the same one in every message. Person
// 100 gets net 5000 + 3, node 1 + 1 and, as a multiple of 5, point 1: 2:5003/2.1. Net and node
// together tell the first 97 * 900 = 87300 persons apart.
Addr AddrOf(uint32_t person) {
  Addr a;
  a.Zone = 2;
  a.Net = static_cast<int16_t>(5000 + person % 97);
  a.Node = static_cast<int16_t>(1 + (person / 97) % 900);
  a.Point = static_cast<int16_t>((person / (97 * 900)) % 50 + (person % 5 == 0 ? 1 : 0));
  return a;
}

// One message in a form that suits all three writers. Its lines are held without line ends; each
// writer adds the separators its format wants.
struct Message {
  std::string From, To, Subj;
  Addr Orig, Dest;
  DateTimeRec Written, Arrived;
  std::vector<std::string> Kludges;  // each begins with 01h
  std::vector<std::string> Body;
  std::vector<std::string> SeenBy;   // "SEEN-BY: ..."
  std::vector<std::string> Path;     // "\001PATH: ..."
};

DateTimeRec FromUnix(int64_t secs) {
  DateTimeRec d;
  UnixToDateTime(static_cast<int32_t>(secs), d);
  return d;
}

int64_t ToUnix(const DateTimeRec& d) {
  int32_t s = 0;
  DateTimeToUnix(d, s);
  return s;
}

// Eight digits and the closing zero fill buf exactly: 255 gives "000000ff".
std::string Hex8(uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// Counts the distinct texts of one kind as they are made.
class Distinct {
 public:
  // insert tells whether the text was new, so repeats leave the count alone. Two keys that happen
  // to give the same text count once.
  void Add(const std::string& s) {
    if (seen_.insert(s).second) ++count_;
  }
  uint32_t Count() const { return count_; }

 private:
  std::unordered_set<std::string> seen_;
  uint32_t count_ = 0;
};

class MessageMaker {
 public:
  // Recipient key 0 is "All" and does not come from the picker, so the picker gets one key fewer.
  // With recipients = 1 its total is 0, and Make does not call it. The hard shape draws from the
  // plain totals and leaves the pickers unused.
  MessageMaker(uint32_t n, uint32_t senders, uint32_t recipients, uint32_t subjects, uint64_t seed,
               bool hard)
      : n_(n),
        hard_(hard),
        senderTotal_(senders),
        recipientTotal_(recipients),
        subjectTotal_(subjects),
        rng_(seed),
        senders_(senders, n, 3.0),
        recipients_(recipients > 0 ? recipients - 1 : 0, n, 3.0),
        subjects_(subjects, n, 2.0),
        recipientCount_(recipients) {
    DateTimeRec start;
    start.Year = 2023;
    start.Month = 1;
    start.Day = 1;
    start_ = ToUnix(start);
  }

  // Fills m for message i. Calls must come in the order 0, 1, ... n - 1, since the pickers
  // introduce keys by i and the random sequence carries on from the message before. m may still
  // hold the previous message: its lists are emptied and its other fields assigned anew.
  void Make(uint32_t i, Message& m) {
    m.Kludges.clear();
    m.Body.clear();
    m.SeenBy.clear();
    m.Path.clear();
    const uint32_t sender = hard_ ? rng_.Below(senderTotal_) : senders_.Pick(rng_, i);
    m.From = PersonName(sender);
    m.Orig = AddrOf(sender);
    // Recipient key 0 is "All"; the others are people (who may write too). Half
    // of the messages go to All, the rest pick a person.
    uint32_t recipient = 0;
    if (hard_) {
      // Adding one keeps "All" out and leaves exactly recipientTotal_ persons to draw from.
      recipient = 1 + rng_.Below(recipientTotal_);
    } else if (recipientCount_ > 1) {
      // The same figure as the picker's own due for its recipientCount_ - 1 keys. When a new
      // person is due, the coin is not tossed, so a run of messages to All cannot put the picker
      // behind. With 3 recipients and 10 messages, due becomes 1 at message 4 and 2 at message 9.
      const uint64_t due = (static_cast<uint64_t>(i) + 1) * (recipientCount_ - 1) / n_;
      if (recipientsIntroduced_ < due || rng_.Chance(0.5)) {
        recipient = 1 + recipients_.Pick(rng_, i);
        // Keys are handed out without gaps, so the highest one seen is also the number introduced.
        if (recipient > recipientsIntroduced_) recipientsIntroduced_ = recipient;
      }
    }
    // The offset starts the recipients elsewhere in the name sequence than the senders: recipient
    // 1 is person 7919, who is also a sender only when there are more than 7919 senders.
    m.To = recipient == 0 ? std::string("All") : PersonName(recipient - 1 + 7919);
    m.Subj = SubjectText(hard_ ? rng_.Below(subjectTotal_) : subjects_.Pick(rng_, i));
    m.Dest = Addr{};

    // Written: spread over 365 days in base order, with up to two days of jitter;
    // hours weighted toward the evening.
    static const int kHourWeight[24] = {3, 2, 1, 1, 1, 1, 1, 2, 3, 4, 5, 5,
                                        5, 5, 5, 5, 6, 7, 8, 9, 9, 8, 6, 4};
    int64_t day = static_cast<int64_t>(static_cast<double>(i) / n_ * 365.0);
    day += static_cast<int64_t>(rng_.Below(5)) - 2;
    // The jitter draw above has been made by then and is discarded.
    if (hard_) day = rng_.Below(365);
    // The jitter can leave the year at either end; the two limits keep the written date in 2023.
    if (day < 0) day = 0;
    if (day > 364) day = 364;
    uint32_t w = rng_.Below(100);
    int hour = 0;
    while (hour < 23 && w >= static_cast<uint32_t>(kHourWeight[hour])) {
      w -= static_cast<uint32_t>(kHourWeight[hour]);
      ++hour;
    }
    // hour is at most 23 and the last term is below 3600, so the sum stays inside the chosen day.
    const int64_t written = start_ + day * 86400 + hour * 3600 + rng_.Below(3600);
    m.Written = FromUnix(written);
    // Arrival: most within hours, some within days, a few at the same second.
    int64_t delay = 0;
    const uint32_t d = rng_.Below(100);
    // Of 100 messages about 70 take between a minute and 6 hours and 25 between 6 and 72 hours;
    // the rest keep a delay of 0. Arrival is never before writing.
    if (d < 70) delay = rng_.Range(60, 6 * 3600);
    else if (d < 95) delay = rng_.Range(6 * 3600, 72 * 3600);
    m.Arrived = FromUnix(written + delay);

    // Kludges. A few messages have no MSGID (some old software).
    if (rng_.Below(100) >= 3) {
      m.Kludges.push_back("\001MSGID: " + AddrText(m.Orig) + " " + Hex8(static_cast<uint32_t>(rng_.Next())));
    }
    // The draw is made only for messages to All: one to a person always counts as a reply. The
    // flag also decides on the quotes in the body, even when the REPLY line below is left out.
    const bool reply = m.To != "All" || rng_.Chance(0.3);
    if (reply && rng_.Chance(0.8)) {
      // The serial is a fresh random number and is not taken from an earlier message, so the REPLY
      // lines are not built to form threads within the base.
      m.Kludges.push_back("\001REPLY: " + AddrText(AddrOf(sender * 31 + 7)) + " " +
                          Hex8(static_cast<uint32_t>(rng_.Next())));
    }
    static const char* kPids[] = {"GoldED+/LNX 1.1.5-b20170303", "GoldED+/W32-MSVC 1.1.5-b20110223",
                                  "Sqed/32 1.15", "Msged/LNX 6.2", "FIPS/2 1.0"};
    // Chosen by sender, so a person keeps one program across messages and the tearline below names
    // the same one.
    m.Kludges.push_back(std::string("\001PID: ") + kPids[sender % 5]);
    if (rng_.Chance(0.6)) m.Kludges.push_back("\001TID: hpt/lnx 1.9.0-cur 2023-01-01");
    m.Kludges.push_back("\001CHRS: CP866 2");

    // Body: greeting, paragraphs, quotes in replies, tearline and origin.
    m.Body.push_back(Cp866("Привет, ") + (m.To == "All" ? std::string("All") : FirstWord(m.To)) + "!");
    m.Body.push_back("");
    const uint32_t sizeClass = rng_.Below(100);
    // About 65 of 100 messages are short, 28 medium and 7 long. The number counts the writer's own
    // lines; quotes and blank lines come on top.
    const uint32_t lines = sizeClass < 65 ? rng_.Range(2, 8) : sizeClass < 93 ? rng_.Range(9, 25) : rng_.Range(26, 80);
    // Quotes carry the initials of the person addressed; in a message to All, a person derived
    // from the sender stands in.
    const std::string initials = Initials(m.To == "All" ? PersonName(sender * 13 + 5) : m.To);
    for (uint32_t l = 0; l < lines; ++l) {
      // A reply always opens with a quote and may have more further on. Other messages spend no
      // draw here, because && stops at reply.
      if (reply && (l == 0 || rng_.Chance(0.1))) {
        const uint32_t q = rng_.Range(1, 6);
        for (uint32_t j = 0; j < q; ++j) m.Body.push_back(" " + initials + "> " + Line(rng_.Range(20, 64)));
        m.Body.push_back("");
      }
      m.Body.push_back(Line(rng_.Range(12, 76)));
      if (rng_.Chance(0.12)) m.Body.push_back("");
    }
    m.Body.push_back("");
    m.Body.push_back(Cp866("С уважением, ") + FirstWord(m.From) + ".");
    m.Body.push_back("");
    m.Body.push_back(std::string("--- ") + kPids[sender % 5]);
    std::string origin = " * Origin: " + Line(rng_.Range(10, 40));
    // Only the text is cut, so the address is always whole; with one as long as 2:5096/900.50 the
    // line reaches 76 characters at most.
    origin = origin.substr(0, 60) + " (" + AddrText(m.Orig) + ")";
    m.Body.push_back(origin);

    // SEEN-BY and PATH.
    const uint32_t seen = rng_.Range(1, 4);
    for (uint32_t s = 0; s < seen; ++s) {
      // Entries are added until the line has at least 66 characters; the longest, like "
      // 1049/9999", adds 10, so no line passes 75.
      std::string l = "SEEN-BY:";
      while (l.size() < 66) AppendNetNode(l);
      m.SeenBy.push_back(l);
    }
    std::string p = "\001PATH:";
    const uint32_t hops = rng_.Range(1, 6);
    for (uint32_t h = 0; h < hops; ++h) AppendNetNode(p);
    m.Path.push_back(p);
    // Counted from the finished texts, so main reports what occurs rather than what was asked for.
    From.Add(m.From);
    To.Add(m.To);
    Subj.Add(m.Subj);
  }

  Distinct From, To, Subj;  // what the messages made so far hold

 private:
  // Appends " net/node" (the random numbers drawn in a fixed order).
  void AppendNetNode(std::string& l) {
    // Separate variables fix the order: within one + expression the compiler may evaluate the two
    // draws either way round, and the output would depend on it.
    const uint32_t net = 450 + rng_.Below(600);
    const uint32_t node = rng_.Range(1, 9999);
    l += ' ';
    l += std::to_string(net);
    l += '/';
    l += std::to_string(node);
  }

  static std::string FirstWord(const std::string& s) { return s.substr(0, s.find(' ')); }

  // len is a lower bound: whole words are added until it is reached, so the line can run over by
  // part of a word and a punctuation mark.
  std::string Line(uint32_t len) {
    const auto& w = Words();
    std::string l;
    while (l.size() < len) {
      if (!l.empty()) l += ' ';
      l += w[rng_.Below(static_cast<uint32_t>(w.size()))];
    }
    if (rng_.Chance(0.3)) l += rng_.Chance(0.5) ? "." : ",";
    return l;
  }

  uint32_t n_;
  bool hard_;  // uniform keys, dates in random order
  uint32_t senderTotal_, recipientTotal_, subjectTotal_;
  Rng rng_;
  KeyPicker senders_, recipients_, subjects_;
  uint32_t recipientCount_;
  uint32_t recipientsIntroduced_ = 0;
  int64_t start_ = 0;
};

// ---- Output files ----

class OutFile {
 public:
  // A file that cannot be created ends the program, so the other methods have a valid f_ until
  // Close. The 1 MB buffer has to be set before the first write.
  explicit OutFile(const std::string& name) : name_(name), f_(std::fopen(name.c_str(), "wb")) {
    if (!f_) {
      std::fprintf(stderr, "cannot create %s\n", name.c_str());
      std::exit(1);
    }
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  ~OutFile() { Close(); }
  void Put(const void* p, size_t n) {
    if (n > 0 && std::fwrite(p, 1, n, f_) != n) Fail();
    // Counts the bytes handed over, buffered or not, which lets the writers use Pos() as a file
    // offset without flushing.
    pos_ += n;
  }
  void Put(const std::string& s) { Put(s.data(), s.size()); }
  void Byte(unsigned char b) { Put(&b, 1); }
  uint64_t Pos() const { return pos_; }
  // Overwrites bytes already put and returns to the end. pos_ is left alone, so Pos() still gives
  // the file's length; the range must therefore lie within what has been written.
  void WriteAt(uint64_t at, const void* p, size_t n) {
    if (std::fseek(f_, static_cast<long>(at), SEEK_SET) != 0 || std::fwrite(p, 1, n, f_) != n) Fail();
    std::fseek(f_, 0, SEEK_END);
  }
  void Close() {
    // fclose writes out the rest of the buffer, so a full disk may show only here. Clearing f_
    // afterwards makes the later call from the destructor do nothing.
    if (f_ && std::fclose(f_) != 0) Fail();
    f_ = nullptr;
  }

 private:
  [[noreturn]] void Fail() {
    std::fprintf(stderr, "cannot write %s\n", name_.c_str());
    std::exit(1);
  }
  std::string name_;
  std::FILE* f_;
  uint64_t pos_ = 0;
};

// Clears the field, then copies at most width - 1 bytes, so a closing zero always remains: a
// 40-character text in a 36-byte field keeps 35. width must be at least 1.
void PutFixed(unsigned char* field, size_t width, const std::string& s) {
  std::memset(field, 0, width);
  std::memcpy(field, s.data(), std::min(s.size(), width - 1));
}

void PutAddr(unsigned char* p, const Addr& a) {
  PutS16LE(p, a.Zone);
  PutS16LE(p + 2, a.Net);
  PutS16LE(p + 4, a.Node);
  PutS16LE(p + 6, a.Point);
}

uint32_t MsgStampOf(const DateTimeRec& d) {
  MsgStamp s;
  PackMsgStamp(d, s);
  return s.Packed();
}

// Called by the Squish and JAM writers for the offsets they narrow to 32 bits; 2147483647 is the
// last value let through.
void Check32(uint64_t v, const char* what) {
  if (v > 0x7FFFFFFFu) {
    std::fprintf(stderr, "%s passes 2 GB: use fewer messages\n", what);
    std::exit(1);
  }
}

// The text of a message as a tosser stores it after the kludges: body, SEEN-BY
// and PATH lines, each ended by CR.
void AppendLines(std::string& out, const std::vector<std::string>& lines) {
  for (const auto& l : lines) {
    out += l;
    out += '\r';
  }
}

uint32_t SquishHash(const std::string& name) {
  uint32_t h = 0;
  for (unsigned char c : name) {
    // Moves the sum up four bits for each character: for "ab", 0x61 becomes 0x610 + 0x62 = 0x672.
    h = (h << 4) + LowerChar(c);
    const uint32_t g = h & 0xF0000000u;
    // Once the top four bits are in use they are also set in bits 4 to 7, before the next shift
    // pushes them out.
    if (g != 0) h |= (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

// Lays out .SQD as a 256-byte base header followed by one frame per message, and .SQI as one
// 12-byte entry per message in the same order. The frames are linked both ways by file offset. The
// base header needs the last frame and the end of the file, so a blank one holds its place until
// the loop is done.
uint64_t WriteSquish(const std::string& path, uint32_t n, MessageMaker& maker) {
  OutFile sqd(path + ".SQD");
  OutFile sqi(path + ".SQI");
  unsigned char base[256] = {};
  sqd.Put(base, sizeof base);  // rewritten at the end
  Message m;
  std::string ctrl, text;
  uint64_t prevFrame = 0, lastFrame = 0;
  std::vector<unsigned char> rec;
  for (uint32_t i = 0; i < n; ++i) {
    maker.Make(i, m);
    ctrl.clear();
    // Joined without line ends, since the 01h at the start of each kludge separates them; a zero
    // closes the block.
    for (const auto& k : m.Kludges) ctrl += k;
    ctrl += '\0';
    text.clear();
    AppendLines(text, m.Body);
    AppendLines(text, m.SeenBy);
    AppendLines(text, m.Path);
    text += '\0';
    const uint64_t frame = sqd.Pos();
    Check32(frame, "the .SQD file");
    // The message length covers header, kludges and text; the frame length adds the slack. With
    // 100 bytes of kludges and 500 of text, message 0 has 838 and 902, so the next frame starts at
    // 256 + 28 + 902 = 1186.
    const uint32_t msgLen = static_cast<uint32_t>(238 + ctrl.size() + text.size());
    // Some frames carry slack, as frames reused by a tosser do.
    const uint32_t frameLen = msgLen + (i % 10 == 0 ? 64u : 0u);
    rec.assign(28 + 238, 0);
    PutU32LE(&rec[0], 0xAFAE4453u);
    // Computed before the next frame exists, so it must match the bytes put below: 28 for the
    // frame header plus frameLen. The last frame has 0 here, as the first has for its predecessor.
    PutU32LE(&rec[4], i + 1 < n ? static_cast<uint32_t>(frame + 28 + frameLen) : 0u);
    PutU32LE(&rec[8], static_cast<uint32_t>(prevFrame));
    PutU32LE(&rec[12], frameLen);
    PutU32LE(&rec[16], msgLen);
    PutU32LE(&rec[20], static_cast<uint32_t>(ctrl.size()));
    PutU16LE(&rec[24], 0);
    unsigned char* h = &rec[28];
    PutU32LE(h + 0, 0x00010000u);  // scanned
    PutFixed(h + 4, 36, m.From);
    PutFixed(h + 40, 36, m.To);
    PutFixed(h + 76, 72, m.Subj);
    PutAddr(h + 148, m.Orig);
    PutAddr(h + 156, m.Dest);
    PutU32LE(h + 164, MsgStampOf(m.Written));
    PutU32LE(h + 168, MsgStampOf(m.Arrived));
    PutU32LE(h + 214, i + 1);
    PutFixed(h + 218, 20, FormatMsgDate(m.Written));
    sqd.Put(rec.data(), rec.size());
    sqd.Put(ctrl);
    sqd.Put(text);
    // The slack must really be written, or the next frame would not lie where the link points.
    if (frameLen > msgLen) {
      static const unsigned char kSlack[64] = {};
      sqd.Put(kSlack, frameLen - msgLen);
    }
    unsigned char idx[12];
    PutU32LE(idx, static_cast<uint32_t>(frame));
    PutU32LE(idx + 4, i + 1);
    PutU32LE(idx + 8, SquishHash(m.To));
    sqi.Put(idx, sizeof idx);
    prevFrame = frame;
    lastFrame = frame;
  }
  Check32(sqd.Pos(), "the .SQD file");
  PutU16LE(base, 256);
  PutU32LE(base + 4, n);
  PutU32LE(base + 8, n);
  PutU32LE(base + 20, n + 1);
  PutFixed(base + 24, 80, path);
  PutU32LE(base + 104, n > 0 ? 256u : 0u);
  PutU32LE(base + 108, static_cast<uint32_t>(lastFrame));
  PutU32LE(base + 120, static_cast<uint32_t>(sqd.Pos()));
  PutU16LE(base + 130, 238);
  sqd.WriteAt(0, base, sizeof base);
  const uint64_t bytes = sqd.Pos() + sqi.Pos();
  // Closed before returning, so a failed write ends the program before main prints its success
  // line.
  sqd.Close();
  sqi.Close();
  return bytes;
}

// An empty string returns the start value 0xFFFFFFFF, which is also what WriteJam stores for a
// message without MSGID or REPLY.
uint32_t JamCrc(const std::string& s) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s) crc = Crc32Byte(LowerChar(c), crc);
  return crc;
}

// An entry is an 8-byte head with the id and the data length, then the data without a closing
// zero: "All" takes 11 bytes. Entries follow each other without gaps, so a reader steps from one
// to the next by these lengths.
void AddSubfield(std::string& area, uint16_t id, std::string_view data) {
  unsigned char head[8];
  PutU16LE(head, id);
  PutU16LE(head + 2, 0);
  PutU32LE(head + 4, static_cast<uint32_t>(data.size()));
  area.append(reinterpret_cast<const char*>(head), 8);
  area.append(data);
}

// Returns a view into line, which must outlive it; min keeps substr from throwing when line is
// shorter than prefix.
std::string_view After(const std::string& line, size_t prefix) {
  return std::string_view(line).substr(std::min(prefix, line.size()));
}

// For each message the subfields go to .JHR behind a 76-byte header, the body goes to .JDT, and an
// 8-byte entry in .JDX points at the header. The base header is known in advance, so unlike the
// Squish writer this needs no second pass. .JLR is created and stays empty.
uint64_t WriteJam(const std::string& path, uint32_t n, MessageMaker& maker) {
  OutFile jhr(path + ".JHR");
  OutFile jdx(path + ".JDX");
  OutFile jdt(path + ".JDT");
  OutFile jlr(path + ".JLR");
  unsigned char base[1024] = {};
  std::memcpy(base, "JAM", 4);
  DateTimeRec created;
  created.Year = 2023;
  created.Month = 1;
  created.Day = 1;
  PutU32LE(base + 4, static_cast<uint32_t>(ToUnix(created)));
  PutU32LE(base + 8, n);
  PutU32LE(base + 12, n);
  PutU32LE(base + 16, 0xFFFFFFFFu);
  PutU32LE(base + 20, 1);
  jhr.Put(base, sizeof base);
  Message m;
  std::string sub, text;
  for (uint32_t i = 0; i < n; ++i) {
    maker.Make(i, m);
    sub.clear();
    uint32_t msgidCrc = 0xFFFFFFFFu, replyCrc = 0xFFFFFFFFu;
    AddSubfield(sub, 2, m.From);
    AddSubfield(sub, 0, AddrText(m.Orig));
    AddSubfield(sub, 3, m.To);
    AddSubfield(sub, 1, AddrText(m.Orig));  // an echo message: the origin stands in
    AddSubfield(sub, 6, m.Subj);
    for (const auto& k : m.Kludges) {
      // The prefix lengths count the 01h, the colon and the space: 8 for MSGID and REPLY, 6 for
      // PID. The TID and CHRS lines fall to the last branch and lose only the 01h, so their names
      // stay in the data.
      if (k.rfind("\001MSGID: ", 0) == 0) {
        AddSubfield(sub, 4, After(k, 8));
        msgidCrc = JamCrc(std::string(After(k, 8)));
      } else if (k.rfind("\001REPLY: ", 0) == 0) {
        AddSubfield(sub, 5, After(k, 8));
        replyCrc = JamCrc(std::string(After(k, 8)));
      } else if (k.rfind("\001PID: ", 0) == 0) {
        AddSubfield(sub, 7, After(k, 6));
      } else {
        AddSubfield(sub, 2000, After(k, 1));
      }
    }
    // SEEN-BY and PATH become subfields here, stripped of their first 9 and 7 characters, whereas
    // the other two formats keep them in the text.
    for (const auto& s : m.SeenBy) AddSubfield(sub, 2001, After(s, 9));
    for (const auto& p : m.Path) AddSubfield(sub, 2002, After(p, 7));
    text.clear();
    AppendLines(text, m.Body);
    // Taken before the puts below move it, because the index entry must point at the start of this
    // header.
    const uint64_t hdrPos = jhr.Pos();
    Check32(hdrPos, "the .JHR file");
    Check32(jdt.Pos() + text.size(), "the .JDT file");
    unsigned char h[76] = {};
    std::memcpy(h, "JAM", 4);
    PutU16LE(h + 4, 1);
    PutU32LE(h + 8, static_cast<uint32_t>(sub.size()));
    PutU32LE(h + 16, msgidCrc);
    PutU32LE(h + 20, replyCrc);
    PutU32LE(h + 36, static_cast<uint32_t>(ToUnix(m.Written)));
    PutU32LE(h + 40, static_cast<uint32_t>(ToUnix(m.Arrived)));
    PutU32LE(h + 44, static_cast<uint32_t>(ToUnix(m.Arrived)));
    PutU32LE(h + 48, i + 1);
    PutU32LE(h + 52, 0x01000000u);  // echomail
    PutU32LE(h + 60, static_cast<uint32_t>(jdt.Pos()));
    PutU32LE(h + 64, static_cast<uint32_t>(text.size()));
    PutU32LE(h + 68, 0xFFFFFFFFu);
    jhr.Put(h, sizeof h);
    jhr.Put(sub);
    jdt.Put(text);
    unsigned char idx[8];
    PutU32LE(idx, JamCrc(m.To));
    PutU32LE(idx + 4, static_cast<uint32_t>(hdrPos));
    jdx.Put(idx, sizeof idx);
  }
  const uint64_t bytes = jhr.Pos() + jdx.Pos() + jdt.Pos();
  jhr.Close();
  jdx.Close();
  jdt.Close();
  jlr.Close();
  return bytes;
}

// Writes one file per message, named 1.MSG to n.MSG: a 190-byte header, then the text with the
// kludges in front. Files of the same name are replaced; higher numbers from an earlier run stay
// in place.
uint64_t WriteMsgDir(const std::string& dir, uint32_t n, MessageMaker& maker) {
  std::error_code ec;
  // The result is not looked at here: a directory that could not be made shows when OutFile cannot
  // create the first file.
  std::filesystem::create_directories(dir, ec);
  Message m;
  std::string text;
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < n; ++i) {
    maker.Make(i, m);
    unsigned char h[190] = {};
    PutFixed(h + 0, 36, m.From);
    PutFixed(h + 36, 36, m.To);
    PutFixed(h + 72, 72, m.Subj);
    PutFixed(h + 144, 20, FormatMsgDate(m.Written));
    // Only net and node are written to the header; the sender's zone and point reach the file
    // through the origin line.
    PutS16LE(h + 166, m.Dest.Node);
    PutS16LE(h + 168, m.Orig.Node);
    PutS16LE(h + 172, m.Orig.Net);
    PutS16LE(h + 174, m.Dest.Net);
    PutU32LE(h + 176, MsgStampOf(m.Written));
    PutU32LE(h + 180, MsgStampOf(m.Arrived));
    PutU16LE(h + 186, 0x0100);  // local copy of an echo message
    text.clear();
    AppendLines(text, m.Kludges);
    AppendLines(text, m.Body);
    AppendLines(text, m.SeenBy);
    AppendLines(text, m.Path);
    text += '\0';
    OutFile f(dir + "/" + std::to_string(i + 1) + ".MSG");
    f.Put(h, sizeof h);
    f.Put(text);
    bytes += f.Pos();
  }
  return bytes;
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: norvel-makebases squish|jam|msg PATH N [--senders S] [--recipients R]\n"
               "                        [--subjects J] [--seed X] [--shape echo|hard]\n");
  std::exit(2);
}

uint32_t Number(const char* s) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 10);
  // The first test catches an argument without digits, the second one with something after them,
  // such as "12x". Usage does not return, so a caller gets only valid numbers.
  if (end == s || *end != 0 || v > 0xFFFFFFFFul) Usage();
  return static_cast<uint32_t>(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Usage();
  const std::string format = argv[1];
  const std::string path = argv[2];
  const uint32_t n = Number(argv[3]);
  uint32_t senders = 50000, recipients = 20000, subjects = 30000;
  uint64_t seed = 1;
  bool hard = false;
  // Options come in pairs of name and value. A name without a value is passed over here and caught
  // by the parity test after the loop: a lone "--seed" leaves argc - 4 = 1.
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--shape") {
      const std::string shape = argv[i + 1];
      if (shape != "echo" && shape != "hard") Usage();
      hard = shape == "hard";
      continue;
    }
    const uint32_t v = Number(argv[i + 1]);
    if (opt == "--senders") senders = v;
    else if (opt == "--recipients") recipients = v;
    else if (opt == "--subjects") subjects = v;
    else if (opt == "--seed") seed = v;
    else Usage();
  }
  if ((argc - 4) % 2 != 0) Usage();
  if (n == 0 || senders == 0 || recipients == 0 || subjects == 0) Usage();
  if (format == "msg" && n > 61439) {
    std::fprintf(stderr, "a *.MSG directory holds at most 61439 messages\n");
    return 2;
  }
  // N messages cannot hold more than N different senders, recipients or subjects, and KeyPicker
  // relies on this limit. With N = 1000 the three defaults drop to 1000.
  senders = std::min(senders, n);
  recipients = std::min(recipients, n);
  subjects = std::min(subjects, n);

  MessageMaker maker(n, senders, recipients, subjects, seed, hard);
  uint64_t bytes = 0;
  if (format == "squish") bytes = WriteSquish(path, n, maker);
  else if (format == "jam") bytes = WriteJam(path, n, maker);
  else if (format == "msg") bytes = WriteMsgDir(path, n, maker);
  else Usage();
  // The counts are of the distinct texts that occurred; in the hard shape they can fall below the
  // chosen numbers, as a uniform draw may miss some keys.
  std::printf("messages %u senders %u recipients %u subjects %u bytes %llu\n", n, maker.From.Count(),
              maker.To.Count(), maker.Subj.Count(), static_cast<unsigned long long>(bytes));
  return 0;
}
